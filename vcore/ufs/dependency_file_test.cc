/*
 * Checks dependency files as written and read on two kinds of device: a content-root device, which
 * keeps cache and dependency trees under rsrc/<root>, and a plain system device rooted at a
 * temporary folder. DiskTest starts the file service and a message recorder around each test; the
 * derived fixtures build their device after start-up and drop it before shut-down. Fault tests
 * swap the system I/O table and the transfer step for the span of a block, then check that the old
 * record survives and no ".atomic" file is left. Reader tests run tables of texts against the
 * version, sources and single message each should give.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/ufs/dependency_file.h"
#include "vcore/ufs/file_systems.h"
#include "vcore/ufs/rcfs_device.h"
#include "vcore/ufs/sysfs_device.h"
#include "vcore/ufs/sysfs_io.h"
#include "vcore/ufs/testing/file_identity.h"
#include "vcore/ufs/testing/real_disk.h"
#include "vcore/ufs/testing/sysfs_io_swap.h"

namespace fs = std::filesystem;

namespace vantor::test {
namespace {

// A temporary folder with the file service running and messages recorded.
class DiskTest : public ::testing::Test {
 protected:
  // The recorder exists before start-up, so every message from then on lands in its entries.
  void SetUp() override {
    base = folder.path;
    recorder = std::make_unique<test::message_recorder_t>();
    file_systems_startup();
  }
  // Torn down in reverse of SetUp: the file service stops before the recorder goes away, and the
  // message system is shut down last.
  void TearDown() override {
    file_systems_shutdown();
    recorder.reset();
    message_system_shutdown();
  }
  // Paths are relative to the temporary folder; base is joined to them with a slash.
  void put(const std::string &relative, const std::string &bytes) { test::write_file(base + "/" + relative, bytes); }
  std::string get(const std::string &relative) { return test::read_file(base + "/" + relative); }
  test::temp_folder_t folder;
  std::string base;
  std::unique_ptr<test::message_recorder_t> recorder;
};

// A content root R under the temporary base folder.
class ContentRootTest : public DiskTest {
 protected:
  // The device is built only once the file service is running, because its construction creates
  // folders on disk.
  void SetUp() override {
    DiskTest::SetUp();
    device = std::make_unique<rcfs_device_t>(base.c_str(), "R");
  }
  // The device is dropped before DiskTest stops the file service it relies on.
  void TearDown() override {
    device.reset();
    DiskTest::TearDown();
  }
  std::unique_ptr<rcfs_device_t> device;
};

// Construction makes both trees under rsrc/R but never creates the source root R itself.
TEST_F(ContentRootTest, ConstructionCreatesTheCacheAndDependencyTrees) {
  EXPECT_TRUE(fs::is_directory(base + "/rsrc/R/@cache"));
  EXPECT_TRUE(fs::is_directory(base + "/rsrc/R/@dep"));
  EXPECT_FALSE(fs::exists(base + "/R"));
  EXPECT_EQ(device->write_protected, 1);
  EXPECT_STREQ(device->root.c_str(), "R");
  EXPECT_FALSE(device->perform_conversion());
}

TEST_F(ContentRootTest, TreesTooLongForASystemPathCreateNothing) {
  // The root is 260 minus the base's length, so base + "/rsrc/" + root alone already has at least
  // 266 characters; a base of 40 characters gives a root of 220.
  std::string root(260 - base.size(), 'r');
  auto long_device = std::make_unique<rcfs_device_t>(base.c_str(), root.c_str());
  // Only the fixture's own root exists: nothing of the long one, whole or cut.
  for (auto &entry : fs::directory_iterator(base + "/rsrc")) EXPECT_EQ(entry.path().filename(), "R");
  // The cache tree cannot open anything under a path this long.
  EXPECT_EQ(long_device->cache_device->open("a.txt", open_mode_create_truncate), nullptr);
  // The record file cannot be created at all, which the writer treats as true, not as a failure.
  EXPECT_TRUE(long_device->write_dependency_file(dependency_record_t{}, "a.txt"));
  EXPECT_TRUE(recorder->entries.empty());
}

TEST_F(ContentRootTest, DeviceForwardsToTheCacheTree) {
  put("rsrc/R/@cache/a.txt", "cached");
  put("rsrc/R/@dep/a.txt", "version:1\r\na.txt\r\n");
  put("R/a.txt", "source");
  // A different text sits in the source root R, so reading "cached" shows the device reads the
  // cache tree and not the source.
  auto file = device->open("a.txt", open_mode_read_only);
  ASSERT_NE(file, nullptr);
  char bytes[6];
  ASSERT_TRUE(file->read(bytes, 6));
  EXPECT_EQ(std::string(bytes, 6), "cached");
  file.reset();
  file_info_t info{};
  EXPECT_TRUE(device->stat("a.txt", &info));
  EXPECT_EQ(info.size, 6u);
  EXPECT_FALSE(device->create_folder("x"));

  // Deleting removes the cached file and its dependency file together but leaves the source.
  EXPECT_TRUE(device->delete_file("a.txt"));
  EXPECT_FALSE(fs::exists(base + "/rsrc/R/@cache/a.txt"));
  EXPECT_FALSE(fs::exists(base + "/rsrc/R/@dep/a.txt"));
  EXPECT_TRUE(fs::exists(base + "/R/a.txt"));
  // Deleting again finds nothing to remove and still answers true.
  EXPECT_TRUE(device->delete_file("a.txt"));  // neither exists: still true
  // Two messages in all are recorded by the calls above; the first names perform_conversion.
  ASSERT_EQ(recorder->entries.size(), 2u);
  EXPECT_EQ(recorder->entries[0].text, "Expected rcfs_device_t::perform_conversion() to be true, but it is not.");
}

// The device's dependency files are those of its dependency tree.
TEST_F(ContentRootTest, DependencyFilesGoToTheDependencyTree) {
  dependency_record_t record;
  record.set_version("1");
  record.set_primary_source("a/b.txt");
  // The nested folder "a" under @dep is created by the write; nothing is written to the cache tree
  // or the source root.
  EXPECT_TRUE(device->write_dependency_file(record, "a/b.txt"));
  EXPECT_EQ(get("rsrc/R/@dep/a/b.txt"), "version:1\r\na/b.txt\r\n");
  EXPECT_FALSE(fs::exists(base + "/rsrc/R/@cache/a/b.txt"));
  EXPECT_FALSE(fs::exists(base + "/R/a/b.txt"));
  // Two sources are read back in file order, so the second one lands at index 1.
  put("rsrc/R/@dep/c.txt", "version:2\r\nc.txt\r\nd.txt\r\n");
  dependency_record_t back;
  ASSERT_TRUE(device->read_dependency_file(back, "c.txt"));
  EXPECT_STREQ(back.version.c_str(), "2");
  ASSERT_EQ(back.sources.count, 2u);
  EXPECT_STREQ(back.sources[1].c_str(), "d.txt");
  EXPECT_TRUE(recorder->entries.empty());
}

// Dependency files on a plain system device rooted at the temporary folder:
// the format needs no content root.
class DependencyFileTest : public DiskTest {
 protected:
  void SetUp() override {
    DiskTest::SetUp();
    device = create_sysfs_device(base.c_str());
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->valid, 1);
  }
  void TearDown() override {
    device.reset();
    DiskTest::TearDown();
  }
  std::unique_ptr<sysfs_device_t> device;
};

TEST_F(DependencyFileTest, WriterProducesVersionAndSourcesWithCrLf) {
  dependency_record_t record;
  record.set_version("1");
  record.set_primary_source("a/b.txt");
  record.add_dependency("shared/c.txt");
  EXPECT_TRUE(write_dependency_file(*device, record, "a/b.txt"));
  // The version line comes first, then the primary source, then each dependency, every line ending
  // in CR LF.
  EXPECT_EQ(get("a/b.txt"), "version:1\r\na/b.txt\r\nshared/c.txt\r\n");
  // The sources are cleared first, so set_primary_source sees an empty list and records no
  // message.
  record.sources.clear();
  record.set_primary_source("x");
  EXPECT_TRUE(write_dependency_file(*device, record, "a/b.txt"));  // replaces the old file
  EXPECT_EQ(get("a/b.txt"), "version:1\r\nx\r\n");
  EXPECT_TRUE(recorder->entries.empty());
}

// A record whose file already holds exactly the new bytes is kept (the same
// file, its time made new, as a build tool reading times expects); any other
// file in its place is replaced in one rename.
TEST_F(DependencyFileTest, WriterKeepsOnlyARecordThatIsAlreadyExact) {
  // Only the first case holds exactly the bytes the record produces; every other case differs by
  // version, length, a cut, line endings or emptiness, and must be replaced.
  const std::string exact = "version:1\r\na.txt\r\n";
  struct case_t {
    const char *before;
    bool kept;
  } cases[] = {
      {"version:1\r\na.txt\r\n", true},
      {"version:0\r\na.txt\r\n", false},
      {"version:1\r\na.txt\r\nb.txt\r\n", false},  // longer
      {"version:1\r\na.txt\r", false},             // cut
      {"version:1\na.txt\n", false},
      {"", false},
  };
  dependency_record_t record;
  record.set_version("1");
  record.set_primary_source("a.txt");
  const std::string path = base + "/a.txt";
  for (const case_t &c : cases) {
    put("a.txt", c.before);
    // Years back, so that a touch shows whatever the clock's resolution.
    const fs::file_time_type old_time = fs::last_write_time(path) - std::chrono::hours(24 * 365 * 20);
    fs::last_write_time(path, old_time);
    // The identities match only when the same file stays in place; a rename of a new file over the
    // old one changes them.
    test::file_identity_t before;
    ASSERT_TRUE(test::get_file_identity(path, before));
    EXPECT_TRUE(write_dependency_file(*device, record, "a.txt")) << c.before;
    test::file_identity_t after;
    ASSERT_TRUE(test::get_file_identity(path, after));
    EXPECT_EQ(get("a.txt"), exact) << c.before;
    EXPECT_EQ(after == before, c.kept) << c.before;
    // The new time is more than a day after the old one whether the file was kept or replaced.
    EXPECT_GT(fs::last_write_time(path), old_time + std::chrono::hours(24)) << c.before;
    // No temporary file with the ".atomic" suffix is left beside the record.
    EXPECT_FALSE(fs::exists(path + ".atomic"));
  }
  EXPECT_TRUE(recorder->entries.empty());
}

TEST_F(DependencyFileTest, WriterAnswersTrueSilentlyWhenTheFileCannotBeCreated) {
  // A plain file where the folder should be: fails even for root, unlike modes.
  put("sub", "in the way");
  dependency_record_t record;
  record.set_version("1");
  record.set_primary_source("sub/a.txt");
  // True with no message: the writer only skips a record it cannot create.
  EXPECT_TRUE(write_dependency_file(*device, record, "sub/a.txt"));
  EXPECT_TRUE(recorder->entries.empty());
}

// The disk fills up after 12 bytes of the record, and removing what was
// written fails too. Written in place, the file would be left as
// "version:1\r\nn", which reads back as a valid record of the source "n".
TEST_F(DependencyFileTest, WriterThatFailsAndCannotCleanUpLeavesTheOldRecordWhole) {
  // This old record must still read back whole after the failed write.
  put("a.txt", "version:1\r\nold.txt\r\n");
  dependency_record_t record;
  record.set_version("1");
  record.set_primary_source("new.txt");
  {
    // The faults apply only inside this block; the read-back after it runs with normal I/O.
    test::sysfs_io_swap_t swap;
    // Every delete fails, so whatever was partly written cannot be cleaned up.
    swap.table.delete_file = [](const char *) { return false; };
    // Write steps that start at byte 12 or later fail; a step that starts earlier is cut to end at
    // byte 12.
    sysfs_transfer_step = [](uint32_t type, intptr_t system, void *buffer, uint32_t size, uint64_t offset) -> int64_t {
      if (type != io_type_write) return sysfs_native_step(type, system, buffer, size, offset);
      if (offset >= 12) return sysfs_step_failed;  // the disk is full
      // The size is clamped to what is left below 12: a 20-byte step at offset 5 writes only 7
      // bytes.
      return sysfs_native_step(type, system, buffer, size < 12 - offset ? size : uint32_t(12 - offset), offset);
    };
    // False because the new text could not be written in full.
    EXPECT_FALSE(write_dependency_file(*device, record, "a.txt"));
  }
  // The partial bytes never reached a.txt, so the old record is intact.
  EXPECT_EQ(get("a.txt"), "version:1\r\nold.txt\r\n");
  dependency_record_t back;
  ASSERT_TRUE(read_dependency_file(*device, back, "a.txt"));
  EXPECT_STREQ(back.sources[0].c_str(), "old.txt");
}

// The old record stays until the new one is renamed over it: a write or a
// rename that fails answers false and leaves the old record whole (removed
// first, it was lost whenever the rename failed, as it does on Windows while
// a reader holds the record).
std::vector<std::string> *deleted = nullptr;

TEST_F(DependencyFileTest, WriterThatFailsKeepsTheOldRecord) {
  enum class fault_t { none, write, rename };
  struct case_t {
    const char *before;  // null: no record
    fault_t fault;
  } cases[] = {
      {nullptr, fault_t::none},
      {nullptr, fault_t::write},
      {nullptr, fault_t::rename},
      {"version:1\r\nold.txt\r\n", fault_t::none},
      {"version:1\r\nold.txt\r\n", fault_t::write},
      {"version:1\r\nold.txt\r\n", fault_t::rename},
  };
  dependency_record_t record;
  record.set_version("1");
  record.set_primary_source("new.txt");
  const std::string path = base + "/a.txt";
  for (const case_t &c : cases) {
    SCOPED_TRACE(std::string(c.before != nullptr ? "a record" : "no record") + ", fault " +
                 std::to_string(int(c.fault)));
    // Each case starts with no a.txt, and one is written again only when the case has a previous
    // record.
    fs::remove(path);
    if (c.before != nullptr) put("a.txt", c.before);
    std::vector<std::string> calls;
    deleted = &calls;
    {
      test::sysfs_io_swap_t swap;
      // Every delete is recorded by name and then carried out natively.
      swap.table.delete_file = [](const char *file) {
        deleted->push_back(file);
        return sysfs_io_native.delete_file(file);
      };
      // Every rename fails, so the new text can never replace the record.
      if (c.fault == fault_t::rename) swap.table.move = [](const char *, const char *, uint32_t) { return false; };
      if (c.fault == fault_t::write) {
        // Every write step fails, while reads still go to the native step.
        sysfs_transfer_step = [](uint32_t type, intptr_t system, void *buffer, uint32_t size,
                                 uint64_t offset) -> int64_t {
          if (type == io_type_write) return sysfs_step_failed;
          return sysfs_native_step(type, system, buffer, size, offset);
        };
      }
      // True only when nothing was made to fail.
      EXPECT_EQ(write_dependency_file(*device, record, "a.txt"), c.fault == fault_t::none);
    }
    deleted = nullptr;
    // In no case does the writer delete the record's own path, so a failure cannot lose the old
    // record.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), path), 0);
    // Success gives the new text; a failure leaves the previous record, or still no file when
    // there was none.
    if (c.fault == fault_t::none)
      EXPECT_EQ(get("a.txt"), "version:1\r\nnew.txt\r\n");
    else if (c.before != nullptr)
      EXPECT_EQ(get("a.txt"), c.before);
    else
      EXPECT_FALSE(fs::exists(path));
    // The temporary file is gone even when the write or the rename failed.
    EXPECT_FALSE(fs::exists(path + ".atomic"));
  }
  // The failing cases record messages that this test does not check, so they are cleared.
  recorder->entries.clear();
}

// A null version means the read must fail; a successful case with no sources listed stands for the
// 32-source case, whose count alone is checked.
struct read_case_t {
  const char *name;
  std::string text;
  const char *version;  // null: the read fails
  std::vector<std::string> sources;
  std::string message;
};

TEST_F(DependencyFileTest, ReaderTable) {
  std::string many;
  // Thirty-two lines, s0 to s31, each ended by LF only.
  for (int i = 0; i < 32; ++i) many += "s" + std::to_string(i) + "\n";
  // These cases show the reader's rules: a version line may follow the sources, and a later one
  // wins. Leading blanks are skipped and only the first word is kept. A version is cut to 15
  // bytes. More than 32 sources fails. A version line or a source that is missing or bare fails.
  // Any empty or blank line fails, even the last one. Text between a CR and the next LF is
  // dropped.
  const read_case_t cases[] = {
      {"plain", "version:1\r\nsrc.txt\r\ndep.txt\r\n", "1", {"src.txt", "dep.txt"}, ""},
      {"version last", "src.txt\r\nversion:1\r\n", "1", {"src.txt"}, ""},
      {"line feeds only, no last ending", "version:7\nsrc.txt", "7", {"src.txt"}, ""},
      {"first word only", "version:1\n   src.txt   extra\n", "1", {"src.txt"}, ""},
      {"tab is a character", "version:1\nsrc\ttab.txt\n", "1", {"src\ttab.txt"}, ""},
      {"later version wins", "version:1\nversion:2\nsrc\n", "2", {"src"}, ""},
      {"version cut to 15 bytes", "version:12345678901234567890\nsrc\n", "123456789012345", {"src"}, ""},
      {"32 sources", "version:1\n" + many, "1", {}, ""},
      {"33 sources", "version:1\n" + many + "s32\n", nullptr, {}, "Too many dependencies (32) in dependency file 't'."},
      {"no lines", "", nullptr, {}, "Malformed dependency file 't' - missing 'version:'."},
      {"only version", "version:1\r\n", nullptr, {}, "Malformed dependency file 't' - missing sources."},
      {"only source", "src.txt\r\n", nullptr, {}, "Malformed dependency file 't' - missing 'version:'."},
      {"bare version", "version:\r\nsrc.txt\r\n", nullptr, {}, "Malformed dependency file 't' - missing 'version:'."},
      {"empty line between", "version:1\na\n\nb\n", nullptr, {}, "Error processing dependency file 't'."},
      {"blank line", "version:1\na\n   \n", nullptr, {}, "Error processing dependency file 't'."},
      {"extra empty line at the end", "version:1\na\n\n", nullptr, {}, "Error processing dependency file 't'."},
      {"text after CR dropped", "version:1\rjunk\nsrc\n", "1", {"src"}, ""},
  };
  for (const auto &c : cases) {
    recorder->entries.clear();
    put("t", c.text);
    dependency_record_t record;
    // The record is prefilled, so a failed read can be seen to leave it untouched.
    record.set_version("old");
    record.set_primary_source("old.txt");
    bool ok = read_dependency_file(*device, record, "t");
    EXPECT_EQ(ok, c.version != nullptr) << c.name;
    if (ok) {
      EXPECT_STREQ(record.version.c_str(), c.version) << c.name;
      // An empty expected list marks the 32-source case, where only the count is compared.
      if (!c.sources.empty()) {
        ASSERT_EQ(record.sources.count, c.sources.size()) << c.name;
        for (uint32_t i = 0; i < record.sources.count; ++i) EXPECT_EQ(record.sources[i].c_str(), c.sources[i]);
      } else {
        EXPECT_EQ(record.sources.count, 32u) << c.name;
      }
      EXPECT_TRUE(recorder->entries.empty()) << c.name;
    } else {
      EXPECT_STREQ(record.version.c_str(), "old") << c.name;
      ASSERT_EQ(record.sources.count, 1u) << c.name;
      EXPECT_STREQ(record.sources[0].c_str(), "old.txt") << c.name;
      ASSERT_EQ(recorder->entries.size(), 1u) << c.name;
      EXPECT_EQ(recorder->entries[0].text, c.message) << c.name;
    }
  }
}

// A record cut at any byte (a writer killed in place, a copy of a cut file):
// the reader fails with exactly one message and leaves the record alone, or
// answers what the bytes it read say: the version and the first sources, the
// last of them possibly cut.
TEST_F(DependencyFileTest, RecordCutAtEveryByte) {
  const std::string version = "12";
  const std::vector<std::string> sources = {"src/a.txt", "dep/b.txt", "c"};
  // The whole text is "version:12\r\n" (12 bytes) plus two 11-byte source lines and "c\r\n", 37
  // bytes in all, so cuts run from 0 to 37 inclusive.
  std::string whole = "version:" + version + "\r\n";
  for (const std::string &source : sources) whole += source + "\r\n";
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(testing::Message() << "cut at " << cut);
    recorder->entries.clear();
    put("t", whole.substr(0, cut));
    dependency_record_t record;
    record.set_version("old");
    record.set_primary_source("old.txt");
    // A failed read must leave exactly one message and the prefilled record untouched.
    if (!read_dependency_file(*device, record, "t")) {
      EXPECT_EQ(recorder->entries.size(), 1u);
      EXPECT_STREQ(record.version.c_str(), "old");
      ASSERT_EQ(record.sources.count, 1u);
      EXPECT_STREQ(record.sources[0].c_str(), "old.txt");
      continue;
    }
    EXPECT_TRUE(recorder->entries.empty());
    std::string read_version = record.version.c_str();
    EXPECT_FALSE(read_version.empty());
    // The version read must be a prefix of "12": a cut that keeps only "version:1" would read as
    // "1", if it had sources at all.
    EXPECT_EQ(version.rfind(read_version, 0), 0u) << read_version;
    ASSERT_GE(record.sources.count, 1u);
    ASSERT_LE(record.sources.count, sources.size());
    // Every source before the last must be whole; the last may be cut, so a cut after "src/a"
    // reads as "src/a".
    for (uint32_t i = 0; i < record.sources.count; ++i) {
      std::string read_source = record.sources[i].c_str();
      bool last = i + 1 == record.sources.count;
      if (last)
        EXPECT_EQ(sources[i].rfind(read_source, 0), 0u) << read_source;
      else
        EXPECT_EQ(read_source, sources[i]);
    }
  }
}

TEST_F(DependencyFileTest, MissingFileFailsSilently) {
  dependency_record_t record;
  // A file that does not exist fails with no message.
  EXPECT_FALSE(read_dependency_file(*device, record, "never/written.txt"));
  EXPECT_TRUE(recorder->entries.empty());
}

TEST_F(DependencyFileTest, WrittenRecordsReadBackEqual) {
  dependency_record_t written;
  // Fifteen characters is the longest version the reader keeps whole.
  written.set_version("123456789012345");
  written.set_primary_source("p/primary.txt");
  // Thirty-one dependencies plus the primary source make 32, the most the reader accepts.
  for (int i = 0; i < 31; ++i) written.add_dependency(("d" + std::to_string(i)).c_str());
  ASSERT_TRUE(write_dependency_file(*device, written, "x/y.txt"));
  dependency_record_t read;
  ASSERT_TRUE(read_dependency_file(*device, read, "x/y.txt"));
  EXPECT_STREQ(read.version.c_str(), written.version.c_str());
  ASSERT_EQ(read.sources.count, written.sources.count);
  for (uint32_t i = 0; i < read.sources.count; ++i) EXPECT_STREQ(read.sources[i].c_str(), written.sources[i].c_str());

  // A blank cuts the path; an empty primary source cannot be read back.
  dependency_record_t blank;
  blank.set_version("1");
  // The writer stores "with blank.txt" whole, but the reader keeps only the first word.
  blank.set_primary_source("with blank.txt");
  ASSERT_TRUE(write_dependency_file(*device, blank, "b"));
  ASSERT_TRUE(read_dependency_file(*device, read, "b"));
  EXPECT_STREQ(read.sources[0].c_str(), "with");
  dependency_record_t empty;
  empty.set_version("1");
  // An empty primary source is written as an empty line, which the reader rejects.
  empty.set_primary_source("");
  ASSERT_TRUE(write_dependency_file(*device, empty, "e"));
  EXPECT_FALSE(read_dependency_file(*device, read, "e"));
  EXPECT_EQ(recorder->entries.back().text, "Error processing dependency file 'e'.");
}

// No file service is used here, only a recorder and the message system.
TEST(DependencyRecord, OrderMessages) {
  auto recorder = std::make_unique<test::message_recorder_t>();
  dependency_record_t record;
  // Called before any primary source, add_dependency reports the order but still appends, so
  // "early" is at index 0.
  record.add_dependency("early");  // appended all the same, so it takes the primary place
  // Now a source exists, so this reports multiple primary sources and appends at index 1.
  record.set_primary_source("second");
  ASSERT_EQ(recorder->entries.size(), 2u);
  EXPECT_EQ(recorder->entries[0].text, "Attempt to set dependency without setting the primary source first.");
  EXPECT_EQ(recorder->entries[1].text, "Attempt to set multiple primary sources.");
  ASSERT_EQ(record.sources.count, 2u);
  EXPECT_STREQ(record.sources[0].c_str(), "early");
  EXPECT_STREQ(record.sources[1].c_str(), "second");
  record.set_version("v");
  // Passing the version's own buffer returns early and keeps "v".
  record.set_version(record.version.c_str());
  EXPECT_STREQ(record.version.c_str(), "v");
  // A null text clears the version.
  record.set_version(nullptr);
  EXPECT_STREQ(record.version.c_str(), "");
  recorder.reset();
  // Shut down here as the fixtures' TearDown does.
  message_system_shutdown();
}

}  // namespace
}  // namespace vantor::test
