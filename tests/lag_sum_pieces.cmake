# The pieces of computeMNcases: the committed C++ and order-case list are the
# generator's current output (rerun it with --output to update), and the
# pieces it derives partition every index tuple and lag with the right order
# case (brute force) and claim exactly what the reference piece tables claim.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME lag_sum_pieces_current
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/generate/lag_sum_pieces.py
      --compare ${PROJECT_SOURCE_DIR})
  add_test(NAME lag_sum_pieces_derivation
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/generate/lag_sum_pieces.py
      --check ${CMAKE_CURRENT_SOURCE_DIR}/data/lag_sum_piece_tables.txt --maxq 6)
  add_test(NAME lag_sum_piece_tables
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/generate/lag_sum_tables.py
      --check ${CMAKE_CURRENT_SOURCE_DIR}/data/lag_sum_piece_tables.txt)
  set_tests_properties(lag_sum_pieces_derivation lag_sum_piece_tables PROPERTIES TIMEOUT 300)
endif()
if(Python3_FOUND)
  set_tests_properties(lag_sum_pieces_current lag_sum_pieces_derivation lag_sum_piece_tables
    PROPERTIES LABELS generator)
endif()
