target_sources(scrivel_lib PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cdl.cc
  ${CMAKE_CURRENT_LIST_DIR}/base_directory.cc
  ${CMAKE_CURRENT_LIST_DIR}/run_tool.cc
  ${CMAKE_CURRENT_LIST_DIR}/exit_code.cc
  ${CMAKE_CURRENT_LIST_DIR}/process.cc)
vantor_add_test(NAME scrivel_driver_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cdl_test.cc ${CMAKE_CURRENT_LIST_DIR}/base_directory_test.cc
  LIBS scrivel_lib)
