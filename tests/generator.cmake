# The generated closed forms (src/moments/generated) are the generator's
# current output, and the generator's identity checks hold: its closed forms
# against the published ones, the reference forms at P1 and the starting
# coefficients at small delta. Both need python3 with SymPy; without them the
# tests fail, they do not skip.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  set(VESTRAL_GENERATOR_PYTHON ${Python3_EXECUTABLE})
else()
  message(WARNING "python3 not found: the generator tests will fail")
  set(VESTRAL_GENERATOR_PYTHON python3)
endif()
add_test(NAME generated_sources_current
  COMMAND ${VESTRAL_GENERATOR_PYTHON} ${PROJECT_SOURCE_DIR}/tools/generate/generate.py
    --check ${PROJECT_SOURCE_DIR}/src/moments/generated)
add_test(NAME generator_identities
  COMMAND ${VESTRAL_GENERATOR_PYTHON} ${PROJECT_SOURCE_DIR}/tools/generate/checks.py)
set_tests_properties(generated_sources_current generator_identities PROPERTIES TIMEOUT 300)
set_tests_properties(generated_sources_current generator_identities PROPERTIES LABELS generator)
