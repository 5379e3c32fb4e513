# The operating-system file service with its io_pump thread.
target_sources(vcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sysfs_io.cc
  ${CMAKE_CURRENT_LIST_DIR}/io_pump.cc)

vantor_add_test(NAME vcore_ufs_sysfs_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/sysfs_io_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/io_pump_test.cc
  LIBS vcore)
