// What the Windows table does that no other does: drive names, backslashes,
// devices that are no disk files.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "vcore/collections/strings/path_separator.h"
#include "vcore/log/testing/message_recorder.h"
#include "vcore/ufs/fs_device.h"
#include "vcore/ufs/testing/real_disk.h"

namespace vantor::test {
namespace {

TEST(SysfsIoWin, ABareDriveNameIsACreatedFolder) {
  message_recorder_t messages{message_recorder_t::shut_down_system};
  for (const char *drive : {"c:", "d:", "z:"}) EXPECT_TRUE(sysfs_io_native.create_folder(drive)) << drive;
  EXPECT_TRUE(messages.texts().empty());
}

TEST(SysfsIoWin, BackslashesSeparateFolders) {
  temp_folder_t folder;
  service_scope_t service;
  std::string windows_style = folder.path;
  for (char &c : windows_style)
    if (c == '/') c = '\\';
  std::string sub = windows_style + "\\sub";
  ASSERT_TRUE(sysfs_io_native.create_folder(sub.c_str()));
  sysfs_handle_t *file = sysfs_io->open((sub + "\\f.txt").c_str(), open_mode_create_new, nullptr);
  ASSERT_NE(file, nullptr);
  sysfs_io->close(file);
  EXPECT_TRUE(exists(folder / "sub/f.txt"));
  auto listing = sysfs_io_native.list_folder(sub.c_str());
  ASSERT_NE(listing, nullptr);
  ASSERT_EQ(listing->entries.count, 1u);
  EXPECT_STREQ(listing->entries[0].name.c_str(), "f.txt");
  EXPECT_TRUE(is_path_separator('\\'));
  EXPECT_TRUE(sysfs_io_native.delete_file((windows_style + "\\sub/f.txt").c_str()));
}

TEST(SysfsIoWin, ADeviceIsNoDiskFile) {
  service_scope_t service;
  for (open_mode_t mode : {open_mode_read_only, open_mode_create_or_read_write})
    EXPECT_EQ(sysfs_io->open("nul", mode, nullptr), nullptr) << mode;
}

}  // namespace
}  // namespace vantor::test
