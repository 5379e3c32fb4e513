# I/O fault injection under the filter pipeline, and the cache files compared
# with a real peer (tr -d '\r'). Test-only.
if(SCRIVEL_TESTS)
  add_library(scrivel_fault_support STATIC ${CMAKE_CURRENT_LIST_DIR}/faulty_sysfs_io.cc)
  target_include_directories(scrivel_fault_support PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(scrivel_fault_support PUBLIC vcore)
  vantor_add_test(NAME scrivel_fault_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pipeline_fault_test.cc
    LIBS scrivel_lib scrivel_fault_support)
  vantor_add_test(NAME scrivel_crash_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/crash_test.cc
    LIBS scrivel_lib scrivel_fault_support)
  vantor_add_test(NAME scrivel_cache_differential_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/cache_differential_test.cc
    LIBS scrivel_e2e_support)
endif()
