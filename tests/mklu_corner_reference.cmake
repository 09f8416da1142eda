# The committed exact corner values regenerate unchanged from the
# high-precision construction.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME mklu_corner_reference
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/reference/mklu_corner.py
      --compare ${CMAKE_CURRENT_SOURCE_DIR}/data/mklu_corner_reference.txt)
endif()
if(Python3_FOUND)
  set_tests_properties(mklu_corner_reference PROPERTIES LABELS generator)
endif()
