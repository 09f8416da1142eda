# The allocation test watches the library's heap calls by wrapping malloc and
# free at link time; the wrappers live in the test itself.
if(TARGET test_matrix_allocations)
  target_link_options(test_matrix_allocations PRIVATE -Wl,--wrap=malloc -Wl,--wrap=free)
endif()
