# The fuzz driver and its bounded run (tests/fuzz).
add_subdirectory(fuzz)
