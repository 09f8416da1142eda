# The Python and R example hosts print the same text as the C host, bit for
# bit in every double. Without Rscript the R comparison is skipped.
if(VESTRAL_BUILD_EXAMPLES)
  set(VESTRAL_HOST_PRELOAD "")
  if(VESTRAL_SANITIZE MATCHES "address")
    # An uninstrumented interpreter loads the instrumented library only with
    # the sanitizer runtime preloaded.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
      OUTPUT_VARIABLE VESTRAL_HOST_PRELOAD OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  foreach(host python3:host.py Rscript:host.R)
    string(REPLACE ":" ";" parts ${host})
    list(GET parts 0 interpreter)
    list(GET parts 1 script)
    add_test(NAME example_${script}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/compare_hosts.sh $<TARGET_FILE:vestral_host>
        $<TARGET_FILE:VESTRAL> ${interpreter} ${PROJECT_SOURCE_DIR}/examples/${script})
    set_tests_properties(example_${script} PROPERTIES SKIP_RETURN_CODE 77
      ENVIRONMENT "VESTRAL_HOST_PRELOAD=${VESTRAL_HOST_PRELOAD}")
  endforeach()
endif()
