# The pieces of computeM0cases: the enumeration agrees with the reference
# piece tables and partitions every index tuple, and the committed C++ is the
# generator's current output (rerun the generator with --output to update).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME m0_pieces_tables
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/generate/m0_pieces.py
      --check ${CMAKE_CURRENT_SOURCE_DIR}/data/m0_piece_tables.txt)
  add_test(NAME m0_pieces_current
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/generate/m0_pieces.py
      --compare ${PROJECT_SOURCE_DIR}/src/matrices/generated/m0_pieces_generated.cpp)
endif()
if(Python3_FOUND)
  set_tests_properties(m0_pieces_tables m0_pieces_current PROPERTIES LABELS generator)
endif()
