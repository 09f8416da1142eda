# The tests that count and refuse the library's heap requests link the heap
# watch; the route check compares the library's heap references with the
# routes it wraps.
foreach(target test_matrix_allocations test_tables)
  if(TARGET ${target})
    vestral_watch_heap(${target})
  endif()
endforeach()
if(TARGET shared_heap_routes)
  string(JOIN "," routes ${VESTRAL_HEAP_ROUTES})
  target_compile_definitions(shared_heap_routes PRIVATE VESTRAL_HEAP_ROUTES="${routes}")
endif()
