# End-to-end tests of "-trace" through the staged binary.
if(SCRIVEL_TESTS)
  vantor_add_test(NAME scrivel_trace_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/trace_test.cc
    LIBS scrivel_e2e_support)
endif()
