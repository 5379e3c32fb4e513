target_sources(vcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/base_directory.cc
  ${CMAKE_CURRENT_LIST_DIR}/dependency_record.cc)
vantor_add_test(NAME vcore_ufs_rcfs_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/base_directory_test.cc
  LIBS vcore)
