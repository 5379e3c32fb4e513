# File and device interfaces, the union device, memory files, cached reads and
# block copies.
target_sources(vcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fs_file.cc
  ${CMAKE_CURRENT_LIST_DIR}/fs_device.cc
  ${CMAKE_CURRENT_LIST_DIR}/union_device.cc
  ${CMAKE_CURRENT_LIST_DIR}/mem_file.cc
  ${CMAKE_CURRENT_LIST_DIR}/fs_copy.cc)

vantor_add_test(NAME vcore_ufs_core_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fs_file_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/fs_device_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/mem_file_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/fs_copy_test.cc
  LIBS vcore)
