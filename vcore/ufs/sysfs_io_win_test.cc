// What the Windows table does that no other does: drive names, backslashes,
// devices that are no disk files, and overlapped transfers at the port.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/ufs/fs_device.h"
#include "vcore/ufs/path_separator.h"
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

// Every transfer goes to the system as an overlapped call; one that is still
// pending when issued (error 997) completes through the port like the rest.
TEST(SysfsIoWin, OverlappedTransfersCompleteThroughThePort) {
  temp_folder_t folder;
  service_scope_t service;
  std::string bytes(1 << 20, 'x');
  for (size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = char('a' + i / 4096 % 26);
  write_file(folder / "big", bytes);
  sysfs_handle_t *file = sysfs_io->open((folder / "big").c_str(), open_mode_read_only, nullptr);
  ASSERT_NE(file, nullptr);
  std::vector<std::string> buffers(32, std::string(32768, '\0'));
  std::vector<io_request_t> requests;
  for (uint32_t i = 0; i < 32; ++i) requests.push_back(sysfs_io->read(file, buffers[i].data(), 32768, i * 32768ull));
  for (uint32_t i = 0; i < 32; ++i) {
    ASSERT_NE(requests[i], nullptr);
    EXPECT_TRUE(sysfs_io->wait(requests[i])) << i;
    EXPECT_EQ(buffers[i], bytes.substr(i * 32768, 32768)) << i;
  }
  EXPECT_GE(io_pump_peak_in_flight(), 1u);
  EXPECT_LE(io_pump_peak_in_flight(), io_pump_max_in_flight);
  EXPECT_EQ(io_requests_in_use(), 0u);
  sysfs_io->close(file);
}

}  // namespace
}  // namespace vantor::test
