# The installed header, library, CMake package and pkg-config file serve a
# host; and the README's own commands install the library into a prefix, then
# build and run the C host and run the Python and R hosts against that install.
if(NOT VESTRAL_SANITIZE)
  add_test(NAME install_consumer
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install_check.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  add_test(NAME readme_commands
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/readme_commands.sh ${PROJECT_SOURCE_DIR})
  set_tests_properties(readme_commands PROPERTIES TIMEOUT 300)
endif()
