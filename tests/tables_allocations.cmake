# The exponential-table tests count and refuse the library's heap requests by
# wrapping malloc at link time; the wrapper lives in the test itself.
if(TARGET test_tables)
  target_link_options(test_tables PRIVATE -Wl,--wrap=malloc)
endif()
