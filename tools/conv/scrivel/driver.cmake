target_sources(scrivel_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cdl.cc
  ${CMAKE_CURRENT_LIST_DIR}/options.cc
  ${CMAKE_CURRENT_LIST_DIR}/tool.cc
  ${CMAKE_CURRENT_LIST_DIR}/path_guard.cc
  ${CMAKE_CURRENT_LIST_DIR}/filter_file.cc
  ${CMAKE_CURRENT_LIST_DIR}/process.cc)
vantor_add_test(NAME scrivel_driver_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cdl_test.cc ${CMAKE_CURRENT_LIST_DIR}/exit_code_test.cc
  LIBS scrivel_lib)

if(SCRIVEL_TESTS)
  add_library(scrivel_e2e_support STATIC ${CMAKE_CURRENT_LIST_DIR}/e2e/staged_tool.cc)
  target_include_directories(scrivel_e2e_support PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(scrivel_e2e_support PRIVATE SCRIVEL_BINARY="$<TARGET_FILE:scrivel>")
  add_dependencies(scrivel_e2e_support scrivel)
  vantor_add_test(NAME scrivel_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/command_line_test.cc ${CMAKE_CURRENT_LIST_DIR}/e2e/pipeline_test.cc ${CMAKE_CURRENT_LIST_DIR}/e2e/memory_limit_test.cc
    LIBS scrivel_e2e_support)
  include(${CMAKE_CURRENT_LIST_DIR}/e2e/trace.cmake)
  vantor_add_test(NAME scrivel_parallel_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e/parallel_runs_test.cc ${CMAKE_CURRENT_LIST_DIR}/e2e/hostile_input_test.cc
    LIBS scrivel_e2e_support)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/fault/fault.cmake OPTIONAL)
