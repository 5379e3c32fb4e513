/*
 * Checks the native POSIX file-system table against real files in temporary folders. Each test
 * builds files, folders, FIFOs or links with plain system calls, drives entries of
 * sysfs_io_native, then reads the disk back with the test helpers to see what the entry left
 * behind. Parameterised suites cover the open modes, the status kept from a read-only open, the
 * modification-time conversion and copy sizes around the copy buffer.
 */
#include "vcore/ufs/sysfs_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/ufs/testing/real_disk.h"

namespace vantor::test {
namespace {

// One row of the open-mode table: the file's state before, whether open must return a handle, and
// what the file must hold once that handle is closed.
struct open_case_t {
  const char *what;
  open_mode_t mode;
  bool exists_before;
  bool opens;
  const char *content_after;  // null: the file must not exist
};

class OpenModeTest : public ::testing::TestWithParam<open_case_t> {};

TEST_P(OpenModeTest, ModeTable) {
  const open_case_t &c = GetParam();
  temp_folder_t folder;
  std::string path = folder / "f.bin";
  if (c.exists_before) write_file(path, "old");
  // A null error report is allowed; open points it at a local of its own and ignores it.
  sysfs_handle_t *file = sysfs_io_native.open(path.c_str(), c.mode, nullptr);
  EXPECT_EQ(file != nullptr, c.opens) << c.what;
  if (file != nullptr) {
    EXPECT_GE(file->system, 0);
    sysfs_io_native.close(file);
  }
  // The check runs after close, so it sees what the open left on disk; "old" after a failed
  // create-new shows the exclusive create never touched the existing file.
  if (c.content_after == nullptr) {
    EXPECT_FALSE(exists(path)) << c.what;
  } else {
    EXPECT_EQ(read_file(path), c.content_after) << c.what;
  }
}

// Modes are given by number. "truncate existing" (2) finds the name taken, opens and locks the old
// file, unlinks it and makes a fresh empty one, hence "". Modes 4 and 9 must be refused with the
// file left as it was.
INSTANTIATE_TEST_SUITE_P(Modes, OpenModeTest,
                         ::testing::Values(open_case_t{"read existing", 0, true, true, "old"},
                                           open_case_t{"read missing creates nothing", 0, false, false, nullptr},
                                           open_case_t{"create new", 1, false, true, ""},
                                           open_case_t{"create new over existing fails", 1, true, false, "old"},
                                           open_case_t{"truncate existing", 2, true, true, ""},
                                           open_case_t{"truncate missing", 2, false, true, ""},
                                           open_case_t{"read-write existing keeps contents", 3, true, true, "old"},
                                           open_case_t{"read-write missing creates", 3, false, true, ""},
                                           open_case_t{"atomic is the device's business", 4, true, false, "old"},
                                           open_case_t{"unknown mode", 9, false, false, nullptr}));

// open_regular adds O_NONBLOCK, so opening a FIFO with no writer returns at once; fstat then shows
// it is not a regular file and the descriptor is closed.
TEST(SysfsIo, FolderAndFifoAreRefusedByOpen) {
  temp_folder_t folder;
  std::string fifo = folder / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (open_mode_t mode : {0u, 3u}) {
    // A FIFO without a writer must not make open wait.
    EXPECT_EQ(sysfs_io_native.open(fifo.c_str(), mode, nullptr), nullptr) << mode;
    EXPECT_EQ(sysfs_io_native.open(folder.path.c_str(), mode, nullptr), nullptr) << mode;
  }
  // The parent is missing, so both the unnamed-file attempt and the plain O_CREAT | O_EXCL open
  // fail with ENOENT, reported as not found.
  EXPECT_EQ(sysfs_io_native.open((folder / "sub/x").c_str(), 3, nullptr), nullptr);  // missing parent
}

// The name is taken, and opening a folder O_RDWR fails, so open_writer returns before reaching the
// unlink that a truncating open would do.
TEST(SysfsIo, TruncateOpenOnAFolderLeavesIt) {
  temp_folder_t folder;
  ASSERT_EQ(mkdir((folder / "d").c_str(), 0700), 0);
  EXPECT_EQ(sysfs_io_native.open((folder / "d").c_str(), 2, nullptr), nullptr);
  EXPECT_TRUE(is_folder(folder / "d"));
}

// The UTF-8 check runs before any system call, so nothing is created, even by a read-write open.
TEST(SysfsIo, PathThatIsNotUtf8IsRefused) {
  temp_folder_t folder;
  std::string bad = folder / "bad\xff.txt";
  EXPECT_EQ(sysfs_io_native.open(bad.c_str(), 3, nullptr), nullptr);
  EXPECT_FALSE(exists(bad));
  EXPECT_FALSE(sysfs_io_native.create_folder(bad.c_str()));
  EXPECT_FALSE(sysfs_io_native.stat_path(bad.c_str(), nullptr));
}

// utimensat takes access time then modification time; both are set to `seconds`.
void set_mtime(const std::string &path, time_t seconds) {
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(SysfsIo, StatByPathAndByHandle) {
  temp_folder_t folder;
  std::string path = folder / "t.txt";
  write_file(path, "12345");
  set_mtime(path, 10);  // 1970-01-01 00:00:10 UTC

  file_info_t info{};
  ASSERT_TRUE(sysfs_io_native.stat_path(path.c_str(), &info));
  EXPECT_EQ(info.kind, file_kind_file);
  EXPECT_EQ(info.size, 5u);
  EXPECT_EQ(info.modification_time, 10u);
  // fill_info writes only kind, time and size, so the zero-initialised device stays null.
  EXPECT_EQ(info.device, nullptr);

  sysfs_handle_t *file = sysfs_io_native.open(path.c_str(), 0, nullptr);
  ASSERT_NE(file, nullptr);
  file_info_t by_handle{};
  // The first stat of a fresh read-only handle is answered from the status its open kept.
  ASSERT_TRUE(sysfs_io_native.stat_handle(file, &by_handle));
  EXPECT_EQ(by_handle.kind, file_kind_file);
  EXPECT_EQ(by_handle.size, 5u);
  EXPECT_EQ(by_handle.modification_time, 10u);
  // That kept status is used once; this second call asks fstat, and a null info is allowed.
  EXPECT_TRUE(sysfs_io_native.stat_handle(file, nullptr));
  sysfs_io_native.close(file);

  file_info_t dir{};
  ASSERT_TRUE(sysfs_io_native.stat_path(folder.path.c_str(), &dir));
  EXPECT_EQ(dir.kind, file_kind_folder);
  EXPECT_FALSE(sysfs_io_native.stat_path((folder / "missing").c_str(), &dir));
  EXPECT_TRUE(sysfs_io_native.stat_path(path.c_str(), nullptr));
}

// A stat by handle right after a read-only open may answer from what the open
// saw; once this process has changed the file through the service since, it
// must answer what the file is now.
struct change_case_t {
  // `size` is the size both stats must report; `time_moves` says whether the modification time
  // must end up later than the one set before the open.
  const char *what;
  void (*change)(const std::string &path);
  uint64_t size;
  bool time_moves;
};

void change_nothing(const std::string &) {}

// The write-mode open and the write each drop the kept status, so the reading handle's next stat
// must go to the system.
void write_six_bytes(const std::string &path) {
  sysfs_handle_t *writer = sysfs_io_native.open(path.c_str(), open_mode_create_or_read_write, nullptr);
  ASSERT_NE(writer, nullptr);
  io_request_t request = sysfs_io_native.write(writer, "abcdef", 6, 0);
  ASSERT_NE(request, nullptr);
  EXPECT_TRUE(sysfs_io_native.wait(request));
  sysfs_io_native.close(writer);
}

void grow_to_ten(const std::string &path) {
  sysfs_handle_t *writer = sysfs_io_native.open(path.c_str(), open_mode_create_or_read_write, nullptr);
  ASSERT_NE(writer, nullptr);
  EXPECT_TRUE(sysfs_io_native.set_size(writer, 10));
  sysfs_io_native.close(writer);
}

// Opening a second read-only handle replaces the kept status with its own, and touch then drops
// any kept status.
void touch_it(const std::string &path) {
  sysfs_handle_t *other = sysfs_io_native.open(path.c_str(), open_mode_read_only, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(sysfs_io_native.touch(other));
  sysfs_io_native.close(other);
}

class StatAfterOpenTest : public ::testing::TestWithParam<change_case_t> {};

TEST_P(StatAfterOpenTest, AnswersWhatTheFileIsNow) {
  const change_case_t &c = GetParam();
  temp_folder_t folder;
  service_scope_t service;
  std::string path = folder / "f.bin";
  write_file(path, "old");
  // A fixed time well in the past lets any change through the service show as a later modification
  // time.
  struct timespec old_time[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old_time, 0), 0);
  sysfs_handle_t *file = sysfs_io_native.open(path.c_str(), open_mode_read_only, nullptr);
  ASSERT_NE(file, nullptr);
  c.change(path);
  // Round 0 may take the kept status and round 1 always calls fstat; both must agree with the file
  // as it is now.
  for (int round = 0; round < 2; ++round) {  // the second asks the system
    file_info_t info{};
    ASSERT_TRUE(sysfs_io_native.stat_handle(file, &info)) << c.what;
    EXPECT_EQ(info.kind, file_kind_file) << c.what;
    EXPECT_EQ(info.size, c.size) << c.what;
    EXPECT_EQ(info.modification_time > 1000000000u, c.time_moves) << c.what;
  }
  sysfs_io_native.close(file);
}

INSTANTIATE_TEST_SUITE_P(Changes, StatAfterOpenTest,
                         ::testing::Values(change_case_t{"nothing", change_nothing, 3, false},
                                           change_case_t{"written through another handle", write_six_bytes, 6, true},
                                           change_case_t{"grown through another handle", grow_to_ten, 10, true},
                                           change_case_t{"touched through another handle", touch_it, 3, true}));

struct time_case_t {
  int64_t seconds;
  uint64_t expected;
};

class ModificationTimeTest : public ::testing::TestWithParam<time_case_t> {};

// The -5 case expects 0, so a time before 1970 is reported as zero.
TEST_P(ModificationTimeTest, SecondsSince1970) {
  EXPECT_EQ(sysfs_modification_time(GetParam().seconds), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Times, ModificationTimeTest,
                         ::testing::Values(time_case_t{0, 0}, time_case_t{10, 10}, time_case_t{1700000000, 1700000000},
                                           time_case_t{-5, 0}));

TEST(SysfsIo, CreateFolderRules) {
  // Only EACCES or EPERM makes create_folder log, so none of the cases here may leave a message.
  test::message_recorder_t messages{test::message_recorder_t::shut_down_system};
  temp_folder_t folder;
  std::string sub = folder / "sub";
  EXPECT_TRUE(sysfs_io_native.create_folder(sub.c_str()));
  EXPECT_TRUE(is_folder(sub));
  EXPECT_TRUE(sysfs_io_native.create_folder(sub.c_str()));  // already there
  // mkdir fails with ENOENT for a missing parent, which is neither excused nor logged.
  EXPECT_FALSE(sysfs_io_native.create_folder((folder / "missing/child").c_str()));
  EXPECT_FALSE(is_folder(folder / "missing"));
  // A file in the way is not a folder that exists.
  write_file(folder / "plain", "x");
  // mkdir reports EEXIST, and is_folder then says false for the file, so the create fails.
  EXPECT_FALSE(sysfs_io_native.create_folder((folder / "plain").c_str()));
  // A name ending in ':' is a plain name here, not a drive.
  std::string colon = folder / "d:";
  EXPECT_TRUE(sysfs_io_native.create_folder(colon.c_str()));
  EXPECT_TRUE(is_folder(colon));
  EXPECT_TRUE(messages.taken().empty());
}

TEST(SysfsIo, CreateFolderAccessDeniedIsReported) {
  const char *path = "/sys/vantor_sysfs_test";
  // Runs only where mkdir is refused for permission; if the probe succeeds or fails another way
  // the test is skipped.
  if (mkdir(path, 0700) == 0 || (errno != EPERM && errno != EACCES)) GTEST_SKIP() << "no folder here refuses creation";
  test::message_recorder_t messages{test::message_recorder_t::shut_down_system};
  EXPECT_FALSE(sysfs_io_native.create_folder(path));
  EXPECT_EQ(messages.texts(),
            std::vector<std::string>{"Create folder failed. Access denied. (/sys/vantor_sysfs_test)"});
}

TEST(SysfsIo, RemoveFolderAndDeleteFile) {
  temp_folder_t folder;
  ASSERT_EQ(mkdir((folder / "d").c_str(), 0700), 0);
  write_file(folder / "d/f", "x");
  // rmdir refuses a folder that still has entries, and unlink refuses a folder.
  EXPECT_FALSE(sysfs_io_native.remove_folder((folder / "d").c_str()));  // not empty
  EXPECT_FALSE(sysfs_io_native.delete_file((folder / "d").c_str()));    // a folder
  EXPECT_TRUE(sysfs_io_native.delete_file((folder / "d/f").c_str()));
  // The file is already gone, so unlink fails.
  EXPECT_FALSE(sysfs_io_native.delete_file((folder / "d/f").c_str()));
  EXPECT_TRUE(sysfs_io_native.remove_folder((folder / "d").c_str()));
  EXPECT_FALSE(exists(folder / "d"));
}

// Adding i / 256 shifts each 256-byte run, so a block copied to the wrong place does not match.
std::string pattern_bytes(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = char(i * 31 + i / 256);
  return s;
}

class CopySizeTest : public ::testing::TestWithParam<size_t> {};

TEST_P(CopySizeTest, CopiesEveryByte) {
  temp_folder_t folder;
  std::string bytes = pattern_bytes(GetParam());
  write_file(folder / "src", bytes);
  // For 16385 bytes the buffer is 16384: one step of 16384, then one of 1. For 0 no buffer is made
  // and the target is created empty.
  ASSERT_TRUE(sysfs_io_native.copy((folder / "src").c_str(), (folder / "dst").c_str(), false));
  EXPECT_EQ(read_file(folder / "dst"), bytes);
}

// Around the 16384-byte buffer: empty, smaller, exact, one more, several blocks.
INSTANTIATE_TEST_SUITE_P(Sizes, CopySizeTest, ::testing::Values(0, 1, 16383, 16384, 16385, 50000));

TEST(SysfsIo, CopyOverwriteRules) {
  temp_folder_t folder;
  write_file(folder / "src", "new");
  write_file(folder / "dst", "old contents");
  // Without overwrite the target is opened with O_EXCL, which fails on an existing file and leaves
  // it as it was; with overwrite O_TRUNC replaces it.
  EXPECT_FALSE(sysfs_io_native.copy((folder / "src").c_str(), (folder / "dst").c_str(), false));
  EXPECT_EQ(read_file(folder / "dst"), "old contents");
  EXPECT_TRUE(sysfs_io_native.copy((folder / "src").c_str(), (folder / "dst").c_str(), true));
  EXPECT_EQ(read_file(folder / "dst"), "new");
}

TEST(SysfsIo, CopyFromNothingTouchesNoTarget) {
  temp_folder_t folder;
  // The source is opened and checked as a regular file before the target is opened, so a missing
  // source or a folder creates no target.
  EXPECT_FALSE(sysfs_io_native.copy((folder / "missing").c_str(), (folder / "dst").c_str(), true));
  EXPECT_FALSE(exists(folder / "dst"));
  ASSERT_EQ(mkdir((folder / "d").c_str(), 0700), 0);
  EXPECT_FALSE(sysfs_io_native.copy((folder / "d").c_str(), (folder / "dst").c_str(), true));
  EXPECT_FALSE(exists(folder / "dst"));
  write_file(folder / "src", "x");
  EXPECT_FALSE(sysfs_io_native.copy((folder / "src").c_str(), (folder / "no/dst").c_str(), true));
}

TEST(SysfsIo, MoveWithAndWithoutReplace) {
  temp_folder_t folder;
  write_file(folder / "a", "A");
  write_file(folder / "b", "B");
  for (uint32_t flags : {0u, sysfs_move_write_through}) {
    // Without replace, renameat2 with RENAME_NOREPLACE refuses an existing target; with
    // write-through the source is fsynced first and the rename still fails.
    EXPECT_FALSE(sysfs_io_native.move((folder / "a").c_str(), (folder / "b").c_str(), flags));
    EXPECT_EQ(read_file(folder / "a"), "A");
    EXPECT_EQ(read_file(folder / "b"), "B");
  }
  // Replace uses plain rename; write-through then also fsyncs the target's folder.
  EXPECT_TRUE(sysfs_io_native.move((folder / "a").c_str(), (folder / "b").c_str(),
                                   sysfs_move_replace | sysfs_move_write_through));
  EXPECT_FALSE(exists(folder / "a"));
  EXPECT_EQ(read_file(folder / "b"), "A");
  EXPECT_TRUE(sysfs_io_native.move((folder / "b").c_str(), (folder / "c").c_str(), 0));
  EXPECT_EQ(read_file(folder / "c"), "A");
  EXPECT_FALSE(sysfs_io_native.move((folder / "missing").c_str(), (folder / "d").c_str(), sysfs_move_replace));
  EXPECT_FALSE(sysfs_io_native.move((folder / "c").c_str(), (folder / "no/d").c_str(), sysfs_move_replace));
}

using listing_t = std::vector<std::pair<std::string, file_kind_t>>;

// readdir gives no fixed order, so entries are sorted before comparing.
listing_t sorted(const folder_listing_t &listing) {
  listing_t out;
  for (const folder_entry_t &e : listing.entries) out.emplace_back(e.name.c_str(), e.kind);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SysfsIo, ListFolderHidesDotAndAtNamesAndOtherKinds) {
  temp_folder_t folder;
  write_file(folder / "a.txt", "a");
  write_file(folder / ".hidden", "h");
  ASSERT_EQ(mkdir((folder / "@cache").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((folder / "sub").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink("sub", (folder / "link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (folder / "dangling").c_str()), 0);
  auto listing = sysfs_io_native.list_folder(folder.path.c_str());
  ASSERT_NE(listing, nullptr);
  // ".hidden" and "@cache" are skipped by their first character, and the FIFO by its kind. "link"
  // is followed by fstatat to its folder, while "dangling" fails fstatat, stays kind other and is
  // skipped.
  EXPECT_EQ(sorted(*listing),
            (listing_t{{"a.txt", file_kind_file}, {"link", file_kind_folder}, {"sub", file_kind_folder}}));
  EXPECT_EQ(sysfs_io_native.list_folder((folder / "missing").c_str()), nullptr);
  // opendir on a regular file fails, so a file gives no listing.
  EXPECT_EQ(sysfs_io_native.list_folder((folder / "a.txt").c_str()), nullptr);
}

TEST(SysfsIo, ListFolderWithABadNameFails) {
  temp_folder_t folder;
  write_file(folder / "bad\xfe", "x");
  // A single entry name that fails the UTF-8 check drops the whole listing.
  EXPECT_EQ(sysfs_io_native.list_folder(folder.path.c_str()), nullptr);
}

TEST(SysfsIo, SetSizeCutsAndExtends) {
  temp_folder_t folder;
  std::string path = folder / "f";
  write_file(path, "0123456789");
  sysfs_handle_t *file = sysfs_io_native.open(path.c_str(), 3, nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(sysfs_io_native.set_size(file, 4));
  EXPECT_EQ(read_file(path), "0123");
  EXPECT_TRUE(sysfs_io_native.set_size(file, 6));
  // Growing with ftruncate fills the new bytes with zeros.
  EXPECT_EQ(read_file(path), std::string("0123\0\0", 6));
  sysfs_io_native.close(file);

  sysfs_handle_t *read_only = sysfs_io_native.open(path.c_str(), 0, nullptr);
  ASSERT_NE(read_only, nullptr);
  // The descriptor was opened O_RDONLY, so ftruncate fails with an error other than EINTR and
  // set_size returns false.
  EXPECT_FALSE(sysfs_io_native.set_size(read_only, 1));
  sysfs_io_native.close(read_only);
}

}  // namespace
}  // namespace vantor::test
