# The operating-system file service with its io_pump thread, system files,
# atomic files and the start-up of the process-wide devices.
target_sources(vcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sysfs_io.cc
  ${CMAKE_CURRENT_LIST_DIR}/io_pump.cc
  ${CMAKE_CURRENT_LIST_DIR}/sysfs_device.cc
  ${CMAKE_CURRENT_LIST_DIR}/sysfs_file.cc
  ${CMAKE_CURRENT_LIST_DIR}/sysfs_atomic_file.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_systems.cc)

vantor_add_test(NAME vcore_ufs_sysfs_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/sysfs_io_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/io_pump_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/sysfs_device_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/sysfs_atomic_file_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/sysfs_writer_lock_test.cc
    ${CMAKE_CURRENT_LIST_DIR}/file_systems_test.cc
  LIBS vcore)
