#pragma once

// Test-only: a system device over a fresh temporary folder on the real disk,
// with the file service up and the messages recorded.

#include <gtest/gtest.h>

#include <memory>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/ufs/sysfs_device.h"
#include "vcore/ufs/testing/real_disk.h"

namespace vantor::test {

class disk_device_fixture_t : public ::testing::Test {
 protected:
  void SetUp() override { device = create_sysfs_device(folder.path.c_str()); }

  message_recorder_t messages{message_recorder_t::shut_down_system};
  temp_folder_t folder;
  service_scope_t service;
  std::unique_ptr<sysfs_device_t> device;
};

}  // namespace vantor::test
