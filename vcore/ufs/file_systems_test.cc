/*
 * Runs a full start-up and shut-down and checks the process-wide pointers at each step. Between
 * them it uses the system device on absolute paths, and after shut-down it checks that no I/O
 * request is still in use.
 */
#include "vcore/ufs/file_systems.h"

#include <gtest/gtest.h>

#include <string>

#include "vcore/ufs/fs_device.h"
#include "vcore/ufs/io_pump.h"
#include "vcore/ufs/sysfs_device.h"
#include "vcore/ufs/testing/real_disk.h"

namespace vantor::test {
namespace {

TEST(FileSystems, StartupMakesTheProcessWideDevicesAndShutdownClearsThem) {
  temp_folder_t folder;
  write_file(folder / "f.txt", "content");
  file_systems_startup();
  ASSERT_EQ(sysfs_io, &sysfs_io_native);
  ASSERT_NE(system_device, nullptr);
  ASSERT_NE(union_device, nullptr);
  EXPECT_NE(dynamic_cast<sysfs_device_t *>(system_device), nullptr);
  EXPECT_TRUE(system_device->root.empty());
  EXPECT_TRUE(union_device->root.empty());
  EXPECT_EQ(union_device->id, 0xFFFF);
  EXPECT_EQ(union_device->write_protected, 0);
  EXPECT_EQ(union_device->valid, 1);

  // The system device takes absolute paths as they are.
  file_info_t info{};
  // The system device's root is empty, so an absolute folder path is used as given.
  ASSERT_TRUE(system_device->stat(folder.path.c_str(), &info));
  EXPECT_EQ(info.kind, file_kind_folder);
  // Opening with fs_kind_sysfs routes the path to the system device.
  auto file = fs_device_open((folder / "f.txt").c_str(), 0, fs_kind_sysfs);
  ASSERT_NE(file, nullptr);
  char buffer[7];
  ASSERT_TRUE(file->read(buffer, 7));
  EXPECT_EQ(std::string(buffer, 7), "content");
  string_dyn_t name;
  describe_file(name, file.get());
  // The file is described as "<SYSFS>" followed by its full path.
  EXPECT_EQ(std::string(name.c_str()), "<SYSFS>" + (folder / "f.txt"));
  file.reset();

  file_systems_shutdown();
  EXPECT_EQ(sysfs_io, nullptr);
  EXPECT_EQ(system_device, nullptr);
  EXPECT_EQ(union_device, nullptr);
  // Shut-down leaves no I/O request outstanding.
  EXPECT_EQ(io_requests_in_use(), 0u);
}

}  // namespace
}  // namespace vantor::test
