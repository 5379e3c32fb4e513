target_sources(vcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/base_directory.cc
  ${CMAKE_CURRENT_LIST_DIR}/dependency_record.cc
  ${CMAKE_CURRENT_LIST_DIR}/dependency_file.cc
  ${CMAKE_CURRENT_LIST_DIR}/rcfs_device.cc)
vantor_add_test(NAME vcore_ufs_rcfs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base_directory_test.cc ${CMAKE_CURRENT_LIST_DIR}/dependency_file_test.cc
  LIBS vcore)
