# The lag-loop tests see where the library flushes standard output by
# wrapping fflush at link time; the wrapper lives in the test itself.
if(TARGET test_mloop)
  target_link_options(test_mloop PRIVATE -Wl,--wrap=fflush)
endif()
