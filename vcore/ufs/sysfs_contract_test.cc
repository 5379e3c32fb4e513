// What every platform's file service keeps, checked through the standard
// library only so that the same cases run against each table: open modes and
// their refusals, stat, listing, names beyond ASCII, long paths, and the
// sharing rules of writers, readers and atomic commits.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "vcore/ufs/sysfs_atomic_file.h"
#include "vcore/ufs/testing/disk_device_fixture.h"
#include "vcore/ufs/testing/real_disk.h"

namespace vantor::test {
namespace {

namespace fs = std::filesystem;

// Builds the path from the bytes as char8_t text, so std::filesystem reads them as UTF-8 whatever
// the platform's narrow encoding. This gives a check of where the service put a name that does not
// depend on the service.
fs::path native(const std::string &utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

class SysfsContractTest : public disk_device_fixture_t {
 protected:
  // Opens through the file service itself, below any device, with a name inside the test's folder.
  sysfs_handle_t *open(const std::string &name, open_mode_t mode, sysfs_error_t *error = nullptr) {
    return sysfs_io->open((folder / name).c_str(), mode, error);
  }
};

TEST_F(SysfsContractTest, OpenModesAndTheirRefusals) {
  // Each case gives what the file holds before, the mode, whether the open succeeds, the error it
  // reports and what the file holds after, where a null after means no file is left.
  struct case_t {
    const char *name;
    const char *before;  // null: no file there
    open_mode_t mode;
    bool opens;
    sysfs_error_t error;
    const char *after;
  } cases[] = {
      {"r-missing", nullptr, open_mode_read_only, false, sysfs_error_not_found, nullptr},
      {"r-there", "old", open_mode_read_only, true, sysfs_error_none, "old"},
      {"n-missing", nullptr, open_mode_create_new, true, sysfs_error_none, ""},
      {"n-there", "old", open_mode_create_new, false, sysfs_error_exists, "old"},
      {"t-missing", nullptr, open_mode_create_truncate, true, sysfs_error_none, ""},
      {"t-there", "old", open_mode_create_truncate, true, sysfs_error_none, ""},
      {"w-missing", nullptr, open_mode_create_or_read_write, true, sysfs_error_none, ""},
      {"w-there", "old", open_mode_create_or_read_write, true, sysfs_error_none, "old"},
      {"no-folder/x", nullptr, open_mode_create_or_read_write, false, sysfs_error_not_found, nullptr},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before != nullptr) write_file(folder / c.name, c.before);
    // Starts as sysfs_error_other, so a success must write sysfs_error_none itself.
    sysfs_error_t error = sysfs_error_other;
    sysfs_handle_t *file = open(c.name, c.mode, &error);
    EXPECT_EQ(file != nullptr, c.opens);
    EXPECT_EQ(error, c.error);
    if (file != nullptr) sysfs_io->close(file);
    // A refused open creates nothing, and "no-folder/x" shows that the service makes no missing
    // folder.
    EXPECT_EQ(exists(folder / c.name), c.after != nullptr);
    if (c.after != nullptr) {
      EXPECT_EQ(read_file(folder / c.name), c.after);
    }
  }
  // A folder is no file, in any mode.
  fs::create_directory(folder / "sub");
  // Reading, truncating and read-write opens of a folder all give null.
  for (open_mode_t mode : {open_mode_read_only, open_mode_create_truncate, open_mode_create_or_read_write})
    EXPECT_EQ(open("sub", mode), nullptr) << mode;
}

TEST_F(SysfsContractTest, AReadPastTheEndIsNotOk) {
  write_file(folder / "f", "0123456789");
  sysfs_handle_t *file = open("f", open_mode_read_only);
  ASSERT_NE(file, nullptr);
  char buffer[8];
  EXPECT_TRUE(sysfs_io->wait(sysfs_io->read(file, buffer, 4, 6)));
  // The file holds ten bytes. Four bytes from offset 6 end right at byte 9 and succeed, eight from
  // offset 6 get only four and fail, and offset 100 lies past the end.
  EXPECT_FALSE(sysfs_io->wait(sysfs_io->read(file, buffer, 8, 6)));  // four of eight
  EXPECT_FALSE(sysfs_io->wait(sysfs_io->read(file, buffer, 4, 100)));
  // No request was released by hand, so each wait must have ended its own request for the count to
  // be back at zero.
  EXPECT_EQ(io_requests_in_use(), 0u);
  sysfs_io->close(file);
}

TEST_F(SysfsContractTest, TenReadsBackToBackAllFinish) {
  std::string bytes = "0123456789abcdef";
  write_file(folder / "f", bytes);
  sysfs_handle_t *file = open("f", open_mode_read_only);
  ASSERT_NE(file, nullptr);
  char buffers[10][4];
  std::vector<io_request_t> requests;
  // All ten requests are issued before any wait, at overlapping offsets 0 to 9, so several may be
  // in flight at once.
  for (uint32_t i = 0; i < 10; ++i) requests.push_back(sysfs_io->read(file, buffers[i], 4, i));
  for (uint32_t i = 0; i < 10; ++i) {
    ASSERT_NE(requests[i], nullptr);
    EXPECT_TRUE(sysfs_io->wait(requests[i]));
    // Request i reads bytes i to i + 3, for instance "3456" for i = 3.
    EXPECT_EQ(std::string(buffers[i], 4), bytes.substr(i, 4));
  }
  // The pump never had more requests in flight than its limit, even with ten asked for at once.
  EXPECT_LE(io_pump_peak_in_flight(), io_pump_max_in_flight);
  sysfs_io->close(file);
}

TEST_F(SysfsContractTest, StatTakesTheLastWriteTimeInSecondsSince1970) {
  write_file(folder / "t.txt", "12345");
  // 1970-01-01 00:00:10 UTC
  fs::last_write_time(folder / "t.txt",
                      std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{10}}));
  file_info_t by_path{};
  // Both the path form and the handle form must give 5 bytes and 10 seconds.
  ASSERT_TRUE(sysfs_io->stat_path((folder / "t.txt").c_str(), &by_path));
  EXPECT_EQ(by_path.kind, file_kind_file);
  EXPECT_EQ(by_path.size, 5u);
  EXPECT_EQ(by_path.modification_time, 10u);
  sysfs_handle_t *file = open("t.txt", open_mode_read_only);
  ASSERT_NE(file, nullptr);
  file_info_t by_handle{};
  ASSERT_TRUE(sysfs_io->stat_handle(file, &by_handle));
  EXPECT_EQ(by_handle.modification_time, 10u);
  EXPECT_EQ(by_handle.size, 5u);
  sysfs_io->close(file);
  file_info_t folder_info{};
  ASSERT_TRUE(sysfs_io->stat_path(folder.path.c_str(), &folder_info));
  EXPECT_EQ(folder_info.kind, file_kind_folder);
  // A missing path answers false even when there is no info to fill.
  EXPECT_FALSE(sysfs_io->stat_path((folder / "missing").c_str(), nullptr));
}

TEST_F(SysfsContractTest, AListingDropsDotAndAtNames) {
  write_file(folder / "a.txt", "a");
  write_file(folder / ".hidden", "h");
  fs::create_directory(folder / "@cache");
  fs::create_directory(folder / "sub");
  auto listing = sysfs_io->list_folder(folder.path.c_str());
  ASSERT_NE(listing, nullptr);
  std::vector<std::pair<std::string, file_kind_t>> names;
  for (const folder_entry_t &entry : listing->entries) names.emplace_back(entry.name.c_str(), entry.kind);
  std::sort(names.begin(), names.end());
  // Only a.txt and sub remain, since .hidden and @cache are dropped whether file or folder, and
  // each kept entry carries its kind.
  EXPECT_EQ(names,
            (std::vector<std::pair<std::string, file_kind_t>>{{"a.txt", file_kind_file}, {"sub", file_kind_folder}}));
  // A missing folder gives a null listing, not an empty one.
  EXPECT_EQ(sysfs_io->list_folder((folder / "missing").c_str()), nullptr);
}

// Names reach the system and come back byte for byte, whatever the system's
// own encoding of names.
TEST_F(SysfsContractTest, NamesBeyondAsciiRoundTrip) {
  // Each file's contents are its own name, so the size checked below also checks the write.
  const std::string names[] = {"\xc3\xa4rger.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt", "\xf0\x9f\x98\x80.txt"};
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    sysfs_handle_t *file = open(name, open_mode_create_new);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(sysfs_io->wait(sysfs_io->write(file, name.data(), uint32_t(name.size()), 0)));
    sysfs_io->close(file);
    // native() finds the file under the same text, so the system stored the name as those
    // characters and not as raw bytes in another encoding.
    EXPECT_TRUE(fs::exists(native(folder / name)));
    file_info_t info{};
    EXPECT_TRUE(sysfs_io->stat_path((folder / name).c_str(), &info));
    EXPECT_EQ(info.size, name.size());
  }
  auto listing = sysfs_io->list_folder(folder.path.c_str());
  ASSERT_NE(listing, nullptr);
  std::vector<std::string> listed;
  for (const folder_entry_t &entry : listing->entries) listed.emplace_back(entry.name.c_str());
  std::sort(listed.begin(), listed.end());
  // The listing gives back exactly the three names, byte for byte, and nothing more.
  EXPECT_EQ(listed, std::vector<std::string>(std::begin(names), std::end(names)));
}

TEST_F(SysfsContractTest, TextThatIsNotUtf8IsRefusedWithTheConversionsMessage) {
  // The last byte of this name is not valid UTF-8, so the name cannot be turned into the system's
  // form.
  std::string bad = folder / "bad\xfe";
  EXPECT_EQ(sysfs_io->open(bad.c_str(), open_mode_create_or_read_write, nullptr), nullptr);
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"Encountered invalid code point."});
  // The refusal comes before anything reaches the disk, so no file appears.
  EXPECT_FALSE(exists(bad));
}

// Paths longer than the 260 characters that Windows takes without help,
// as a 255-byte target's atomic buffer makes them.
TEST_F(SysfsContractTest, LongPathsWork) {
  std::string name(100, 'n');
  // Two 100-byte folders and a 100-byte file name make a path of more than 300 bytes.
  std::string inner = folder / (name + "/" + name);
  std::string path = inner + "/" + name;
  // Makes sure the case really goes past the limit.
  ASSERT_GT(path.size(), 300u);
  EXPECT_TRUE(sysfs_io->create_folder((folder / name).c_str()));
  EXPECT_TRUE(sysfs_io->create_folder(inner.c_str()));
  sysfs_handle_t *file = sysfs_io->open(path.c_str(), open_mode_create_new, nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(sysfs_io->wait(sysfs_io->write(file, "long", 4, 0)));
  sysfs_io->close(file);
  file_info_t info{};
  EXPECT_TRUE(sysfs_io->stat_path(path.c_str(), &info));
  EXPECT_EQ(info.size, 4u);
  // Move, listing, delete and folder removal are run on the long path as well, since an atomic
  // commit renames such a buffer.
  EXPECT_TRUE(sysfs_io->move(path.c_str(), (path + ".moved").c_str(), sysfs_move_replace));
  auto listing = sysfs_io->list_folder(inner.c_str());
  ASSERT_NE(listing, nullptr);
  ASSERT_EQ(listing->entries.count, 1u);
  EXPECT_EQ(std::string(listing->entries[0].name.c_str()), name + ".moved");
  EXPECT_TRUE(sysfs_io->delete_file((path + ".moved").c_str()));
  EXPECT_TRUE(sysfs_io->remove_folder(inner.c_str()));
}

// One writer per file; readers are never refused and never refuse a writer.
TEST_F(SysfsContractTest, OneWriterManyReaders) {
  write_file(folder / "t", "old");
  // A reader opened first does not stop the writer.
  sysfs_handle_t *reader = open("t", open_mode_read_only);
  ASSERT_NE(reader, nullptr);
  sysfs_handle_t *writer = open("t", open_mode_create_or_read_write);
  ASSERT_NE(writer, nullptr);
  // A reader opened after the writer is not refused either.
  sysfs_handle_t *second_reader = open("t", open_mode_read_only);
  EXPECT_NE(second_reader, nullptr);
  for (open_mode_t mode : {open_mode_create_or_read_write, open_mode_create_truncate, open_mode_create_new}) {
    sysfs_error_t error = sysfs_error_none;
    EXPECT_EQ(open("t", mode, &error), nullptr) << mode;
    // create_new is refused as existing because the file is there, while the other writing modes
    // are refused as busy as long as the writer holds the file.
    EXPECT_EQ(error, mode == open_mode_create_new ? sysfs_error_exists : sysfs_error_busy) << mode;
  }
  EXPECT_EQ(read_file(folder / "t"), "old");  // the refused truncate cut nothing
  sysfs_io->close(second_reader);
  sysfs_io->close(writer);
  sysfs_io->close(reader);
}

// A reader that holds the target during a commit keeps reading the old bytes;
// the commit may wait for it a while (Windows cannot replace a file that is
// open), and the next reader sees the whole new file.
TEST_F(SysfsContractTest, ACommitOverAHeldTargetLeavesTheReaderTheOldFile) {
  write_file(folder / "t.bin", "old");
  sysfs_handle_t *reader = open("t.bin", open_mode_read_only);
  ASSERT_NE(reader, nullptr);
  // The atomic file writes into its separate buffer, so the held target and its reader are not
  // touched.
  auto file = device->open("t.bin", open_mode_create_atomic);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->write("new!", 4));
  char seen[3] = {};
  // The reader sees the old bytes before the commit starts.
  EXPECT_TRUE(sysfs_io->wait(sysfs_io->read(reader, seen, 3, 0)));
  // After 200 ms the thread reads again, still finding the old bytes, and then closes the reader.
  // A commit that has to wait for the target to be free can finish only after that close.
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    char again[3] = {};
    sysfs_io->wait(sysfs_io->read(reader, again, 3, 0));
    EXPECT_EQ(std::string(again, 3), "old");
    sysfs_io->close(reader);
  });
  // Commit must succeed whether it replaced the target at once or only after the reader closed.
  EXPECT_TRUE(file->commit());
  closer.join();
  EXPECT_EQ(std::string(seen, 3), "old");
  // After the join the reader is closed, and a new read sees the whole new file.
  EXPECT_EQ(read_file(folder / "t.bin"), "new!");
  EXPECT_FALSE(exists(folder / "t.bin.atomic"));
  // A commit that had to wait still logs nothing.
  EXPECT_TRUE(messages.texts().empty());
}

// A second atomic writer of the same target is refused while the first holds
// its buffer, and the buffer is the first one's to commit.
TEST_F(SysfsContractTest, ASecondAtomicWriterIsRefusedAsBusy) {
  write_file(folder / "t.bin", "old");
  // The first writer's open buffer keeps t.bin.atomic locked.
  auto first = device->open("t.bin", open_mode_create_atomic);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->write("first", 5));
  int error = sysfs_error_none;
  // The device reports the refusal through its int error as the busy code.
  EXPECT_EQ(device->open("t.bin", open_mode_create_atomic, &error), nullptr);
  EXPECT_EQ(error, sysfs_busy_error);
  // Commit renames the buffer while still holding it, so no other writer can take it in between,
  // and afterwards the name is free for the next writer.
  EXPECT_TRUE(first->commit());
  EXPECT_EQ(read_file(folder / "t.bin"), "first");
  // A cancel leaves the target as it was and no buffer behind.
  auto second = device->open("t.bin", open_mode_create_atomic);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(second->write("second", 6));
  // Cancel deletes the buffer while still holding it and only then closes it.
  EXPECT_TRUE(second->cancel());
  EXPECT_EQ(read_file(folder / "t.bin"), "first");
  EXPECT_FALSE(exists(folder / "t.bin.atomic"));
}

}  // namespace
}  // namespace vantor::test
