// What the Windows table does that no other does: drive names, backslashes,
// devices that are no disk files.

#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include <chrono>
#include <string>

#include "vcore/collections/strings/path_separator.h"
#include "vcore/log/testing/message_recorder.h"
#include "vcore/thread/cpu_io.h"
#include "vcore/ufs/fs_device.h"
#include "vcore/ufs/sysfs_io_win.h"
#include "vcore/ufs/testing/real_disk.h"
#include "vcore/unicode/utf.h"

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

// Opens a file for reading, sharing everything, for the life of the object.
class reader_t {
 public:
  explicit reader_t(const std::string &path) {
    array_dyn_t<uint16_t> name;
    if (utf8_to_utf16(name, path.c_str()))
      handle = CreateFileW(reinterpret_cast<const wchar_t *>(name.data), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  ~reader_t() { close(); }
  void close() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }
  HANDLE handle = INVALID_HANDLE_VALUE;
};

// The millisecond tick count moves on by `step` at every read.
struct stepping_ticks_t {
  static inline uint64_t now = 0;
  static inline uint64_t step = 0;
  uint64_t (*saved)() = cpu_io.tick_count;
  explicit stepping_ticks_t(uint64_t ms) {
    now = 1000000;
    step = ms;
    cpu_io.tick_count = [] { return now += step; };
  }
  ~stepping_ticks_t() { cpu_io.tick_count = saved; }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The wait for the readers of a target is 2 s by the clock, however long the
// pauses between the tries take. With a clock that moves 700 ms a read the
// move gives up after a few tries; counted in tries it took 2 s and more.
TEST(SysfsIoWin, AReplacingMoveWaitsForAHeldTargetByTheClock) {
  temp_folder_t folder;
  write_file(folder / "t", "old");
  write_file(folder / "t.atomic", "new");
  reader_t reader(folder / "t");
  ASSERT_NE(reader.handle, INVALID_HANDLE_VALUE);
  {
    stepping_ticks_t ticks(700);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sysfs_io_native.move((folder / "t.atomic").c_str(), (folder / "t").c_str(), sysfs_move_replace));
    EXPECT_LT(seconds_since(start), 1.0);
  }
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sysfs_io_native.move((folder / "t.atomic").c_str(), (folder / "t").c_str(), sysfs_move_replace));
  EXPECT_GE(seconds_since(start), 1.9);  // the tick count steps by up to 16 ms
  reader.close();
  EXPECT_EQ(read_file(folder / "t"), "old");
  EXPECT_TRUE(sysfs_io_native.move((folder / "t.atomic").c_str(), (folder / "t").c_str(), sysfs_move_replace));
  EXPECT_EQ(read_file(folder / "t"), "new");
}

// A target that refuses for good is not waited for: a folder here. (A
// read-only file refuses the same way on Windows, but Wine replaces it.)
TEST(SysfsIoWin, AReplacingMoveOntoAFolderFailsAtOnce) {
  temp_folder_t folder;
  write_file(folder / "t.atomic", "new");
  ASSERT_TRUE(sysfs_io_native.create_folder((folder / "t").c_str()));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sysfs_io_native.move((folder / "t.atomic").c_str(), (folder / "t").c_str(), sysfs_move_replace));
  EXPECT_LT(seconds_since(start), 1.0);
  EXPECT_TRUE(is_folder(folder / "t"));
  EXPECT_EQ(read_file(folder / "t.atomic"), "new");
}

// The rights that the system granted the handle the touch set the time on.
ACCESS_MASK touch_access = 0;

BOOL WINAPI note_access(HANDLE file, const FILETIME *created, const FILETIME *accessed, const FILETIME *written) {
  PUBLIC_OBJECT_BASIC_INFORMATION info{};
  ULONG length = 0;
  touch_access = NtQueryObject(file, ObjectBasicInformation, &info, sizeof info, &length) == 0 ? info.GrantedAccess : 0;
  return SetFileTime(file, created, accessed, written);
}

// An unchanged record is kept and only its time made new, through the
// handle of a read-only open. Windows sets a time only through a handle with
// FILE_WRITE_ATTRIBUTES; Wine sets it through any, so the test looks at the
// rights the handle was granted rather than at the time.
TEST(SysfsIoWin, TheTouchOfAReadOnlyOpenHasTheRightToSetTheTime) {
  temp_folder_t folder;
  service_scope_t service;
  write_file(folder / "r", "record");
  sysfs_handle_t *file = sysfs_io->open((folder / "r").c_str(), open_mode_read_only, nullptr);
  ASSERT_NE(file, nullptr);
  touch_access = 0;
  sysfs_set_file_time = note_access;
  bool touched = sysfs_io->touch(file);
  sysfs_set_file_time = SetFileTime;
  sysfs_io->close(file);
  EXPECT_TRUE(touched);
  EXPECT_EQ(touch_access & FILE_WRITE_ATTRIBUTES, ACCESS_MASK(FILE_WRITE_ATTRIBUTES)) << std::hex << touch_access;
  EXPECT_EQ(read_file(folder / "r"), "record");
}

}  // namespace
}  // namespace vantor::test
