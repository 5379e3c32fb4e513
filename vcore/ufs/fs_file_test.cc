/*
 * Checks the name tables for open modes and file-system kinds, the display-name forms, what the
 * base `file_t` answers, the error messages of commit and cancel on plain files, `get_size`
 * through `stat` (including its fatal path), and the synchronous writes that keep `position`. Most
 * cases use a scripted file whose writes land in `bytes` and whose failures are set per test. A
 * message recorder catches what is logged.
 */
#include "vcore/ufs/fs_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/ufs/fs_device.h"
#include "vcore/ufs/mem_file.h"
#include "vcore/ufs/testing/scripted_file.h"

namespace vantor::test {
namespace {

// 4 is `open_mode_create_atomic`, yet it prints "unknown": the name table covers only 0-3.
// 0xFFFFFFFF checks the top of the range.
TEST(OpenModeName, names_of_every_mode) {
  struct case_t {
    open_mode_t mode;
    const char *name;
  } cases[] = {{0, "read_only"}, {1, "create_new"}, {2, "create_truncate"},  {3, "create_or_read_write"},
               {4, "unknown"},   {5, "unknown"},    {0xFFFFFFFFu, "unknown"}};
  for (const case_t &c : cases) EXPECT_STREQ(open_mode_name(c.mode), c.name) << c.mode;
}

// 3 is the first value past `fs_kind_sysfs`, so it and every higher value print as BADFS.
TEST(FsKindName, names_of_every_kind) {
  struct case_t {
    fs_kind_t kind;
    const char *name;
  } cases[] = {{0, "UNKNOWNFS"}, {1, "UFS"}, {2, "SYSFS"}, {3, "BADFS"}, {0xFFFFFFFFu, "BADFS"}};
  for (const case_t &c : cases) EXPECT_STREQ(fs_kind_name(c.kind), c.name) << c.kind;
}

// A device with nothing overridden; only the root and label assigned below feed the ufs form.
class named_device_t final : public fs_device_t {};

// For ufs, a null device still gives the "< | >" frame with an empty root and label. A bad kind
// still writes "<BADFS>name" but answers false.
TEST(DisplayName, forms_by_kind_and_prefix) {
  named_device_t device;
  device.root.assign("content/root");
  device.label.assign("game");
  struct case_t {
    const char *prefix;
    fs_kind_t kind;
    const fs_device_t *device;
    const char *text;
    bool answer;
  } cases[] = {
      {"", 0, nullptr, "<UNKNOWNFS>a/b.txt", true},
      {"", 2, nullptr, "<SYSFS>a/b.txt", true},
      {"", 1, &device, "<content/root | game>a/b.txt", true},
      {"", 1, nullptr, "< | >a/b.txt", true},
      {"", 3, nullptr, "<BADFS>a/b.txt", false},
      {"", 77, &device, "<BADFS>a/b.txt", false},
      {"<atomic>", 2, nullptr, "<atomic><SYSFS>a/b.txt", true},
      {"<atomic>", 1, &device, "<atomic><content/root | game>a/b.txt", true},
  };
  for (const case_t &c : cases) {
    string_dyn_t out;
    EXPECT_EQ(format_display_name(out, c.prefix, c.kind, c.device, "a/b.txt"), c.answer) << c.text;
    EXPECT_STREQ(out.c_str(), c.text);
  }
}

// The 8-byte string keeps only "<SYSFS>", so the file name is cut and the call answers false.
TEST(DisplayName, cut_text_answers_false) {
  string_fixed_t<8> out;
  EXPECT_FALSE(format_display_name(out, "", fs_kind_sysfs, nullptr, "long/name.txt"));
  EXPECT_STREQ(out.c_str(), "<SYSFS>");
}

// The second result holds no "<NULL>", so `describe_file` replaces the text in `out` rather than
// appending to it.
TEST(DescribeFile, names_a_file_or_null) {
  string_dyn_t out;
  describe_file(out, nullptr);
  EXPECT_STREQ(out.c_str(), "<NULL>");
  scripted_file_t file("data/x.bin");
  describe_file(out, &file);
  EXPECT_STREQ(out.c_str(), "<SYSFS>data/x.bin");
}

// Gives only what every file must provide, to show the base behaviour.
class bare_file_t final : public file_t {
 public:
  bare_file_t() : file_t("bare") {}
  bool get_system_path(string &) const override { return false; }
  bool get_ufs_path(string &) const override { return false; }
  // Uses the file's own `kind`, which is `fs_kind_unknown` after construction.
  bool get_display_name(string &out) const override { return format_display_name(out, "", kind, nullptr, "bare"); }
};

// Each base transfer and query answers null, false or 0xFFFF, and `release_request` does nothing.
// The handles passed here are never started requests.
TEST(File, base_behaviour) {
  bare_file_t file;
  EXPECT_EQ(file.position, 0u);
  EXPECT_EQ(file.kind, fs_kind_unknown);
  EXPECT_EQ(file.cache, nullptr);
  EXPECT_EQ(file.cache_size, 0u);
  char byte = 0;
  EXPECT_TRUE(file.is_buffered());
  EXPECT_EQ(file.read_request(&byte, 1, 0), nullptr);
  EXPECT_EQ(file.write_request(&byte, 1, 0), nullptr);
  EXPECT_FALSE(file.is_done(&byte));
  EXPECT_FALSE(file.wait(&byte));
  file.release_request(&byte);
  EXPECT_FALSE(file.set_size(10));
  EXPECT_EQ(file.get_device_id(), 0xFFFF);
  file_info_t info{};
  EXPECT_FALSE(file.stat(&info));
}

// The memory file's name shows the "<MEMFILE>" prefix placed before the kind form, as with the
// "<atomic>" prefix.
TEST(File, commit_and_cancel_refuse_plain_files) {
  test::message_recorder_t recorder;
  scripted_file_t file("out/a.txt");
  std::unique_ptr<mem_file_t> memory = create_mem_file();
  EXPECT_FALSE(file.commit());
  EXPECT_FALSE(file.cancel());
  EXPECT_FALSE(memory->commit());
  EXPECT_FALSE(memory->cancel());
  // ASSERT, so that the checks below never read entries that are not there.
  ASSERT_EQ(recorder.entries.size(), 4u);
  for (const auto &line : recorder.entries) EXPECT_EQ(line.level, msg_level_error);
  EXPECT_EQ(recorder.texts(), (std::vector<std::string>{
                                  "[file_t] Cannot use commit atomic operation on file <SYSFS>out/a.txt",
                                  "[file_t] Cannot use cancel atomic operation on file <SYSFS>out/a.txt",
                                  "[file_t] Cannot use commit atomic operation on file <MEMFILE><UNKNOWNFS><mem-file>",
                                  "[file_t] Cannot use cancel atomic operation on file <MEMFILE><UNKNOWNFS><mem-file>",
                              }));
}

TEST(File, get_size_answers_the_stat_size) {
  scripted_file_t file("a", 1234);
  EXPECT_EQ(file.get_size(), 1234u);
}

// Message and console start-up run inside the death block, so the child that dies has them. The
// expected output is the logged line, then the fatal line naming `get_size`.
TEST(FileDeathTest, get_size_stops_when_stat_fails) {
  EXPECT_DEATH(
      {
        message_system_startup();
        console_handler_startup();
        scripted_file_t file("broken.bin");
        file.stat_fails = true;
        file.get_size();
      },
      // GoogleTest on Windows reads the dying child's stream in text mode and
      // drops the CR; the console tests check the exact line ends.
      "\\*\\*\\* ERROR \\*\\*\\* : \\[fs\\] failed to stat opened file \\(<SYSFS>broken\\.bin\\)!\r?\n"
      "\\*\\*\\* ERROR \\*\\*\\* : vcore/ufs/fs_file\\(.+\\): .*get_size.*: Failed to stat opened file!");
}

// The writes land back to back: position 0 to 3 to 5. A zero `open_requests` shows that each
// started request was ended.
TEST(File, write_advances_position) {
  scripted_file_t file("w");
  EXPECT_TRUE(file.write("abc", 3));
  EXPECT_TRUE(file.write("de", 2));
  EXPECT_EQ(file.position, 5u);
  EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), "abcde");
  EXPECT_EQ(file.open_requests, 0);
}

// The second write fails, once as the request starts and once in the wait. Both times `position`
// stays at 3, the end of the first write.
TEST(File, failed_write_keeps_position) {
  for (bool in_wait : {false, true}) {
    scripted_file_t file("w");
    file.fail_write_at = 2;
    file.fail_in_wait = in_wait;
    EXPECT_TRUE(file.write("abc", 3));
    EXPECT_FALSE(file.write("de", 2));
    EXPECT_EQ(file.position, 3u);
    EXPECT_EQ(file.open_requests, 0) << "every started request ends";
  }
}

// A 1-byte read of a 100-byte file fills a 100-byte window. That is the whole file, below
// `file_cache_bytes` (8192).
TEST(File, write_drops_the_read_cache) {
  scripted_file_t file("c", 100);
  uint8_t byte = 0;
  ASSERT_TRUE(file.read(&byte, 1));
  ASSERT_NE(file.cache, nullptr);
  ASSERT_EQ(file.cache_size, 100u);
  EXPECT_TRUE(file.write("x", 1));
  EXPECT_EQ(file.cache, nullptr);
  EXPECT_EQ(file.cache_size, 0u);
}

TEST(File, write_buffer_takes_the_buffer) {
  scripted_file_t file("b");
  void *buffer = std::malloc(4);
  std::memcpy(buffer, "wxyz", 4);
  EXPECT_TRUE(file.write_buffer(buffer, 4));  // freed: a leak or double free shows under ASan
  EXPECT_EQ(file.position, 4u);
  EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), "wxyz");
}

// Size 0 frees the block and starts no request. A null buffer of size 0 also answers true.
TEST(File, write_buffer_of_nothing_frees_and_succeeds) {
  scripted_file_t file("b");
  EXPECT_TRUE(file.write_buffer(std::malloc(16), 0));
  EXPECT_TRUE(file.write_buffer(nullptr, 0));
  EXPECT_TRUE(file.requests().empty());
  EXPECT_EQ(file.position, 0u);
}

// A null buffer with a nonzero size fails before any request starts. After the failed write that
// follows, `position` is still 0.
TEST(File, write_buffer_fails_on_null_and_keeps_the_buffer_on_failure) {
  scripted_file_t file("b");
  EXPECT_FALSE(file.write_buffer(nullptr, 3));
  EXPECT_TRUE(file.requests().empty());
  file.fail_write_at = 1;
  void *buffer = std::malloc(3);
  std::memcpy(buffer, "abc", 3);
  EXPECT_FALSE(file.write_buffer(buffer, 3));
  EXPECT_EQ(file.position, 0u);
  std::free(buffer);  // still the caller's: a double free shows under ASan
}

// The 24 formatted bytes (9 + 2 + 11 + 2) follow the two existing ones, so `position` ends at 26
// and no NUL is written.
TEST(File, write_format_writes_the_text_without_nul) {
  scripted_file_t file("f");
  file.position = 2;
  file.bytes = {'.', '.'};
  EXPECT_TRUE(file.write_format("version:%s\r\n%s\r\n", "1", "units/a.zox"));
  EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), "..version:1\r\nunits/a.zox\r\n");
  EXPECT_EQ(file.position, 2u + std::strlen("version:1\r\nunits/a.zox\r\n"));
}

// Empty formatted text starts no request yet answers true.
TEST(File, write_format_of_empty_text_writes_nothing) {
  scripted_file_t file("f");
  EXPECT_TRUE(file.write_format("%s", ""));
  EXPECT_TRUE(file.requests().empty());
}

// The only write fails, so `position` stays at 0.
TEST(File, write_format_failure_keeps_position) {
  scripted_file_t file("f");
  file.fail_write_at = 1;
  EXPECT_FALSE(file.write_format("%d", 42));
  EXPECT_EQ(file.position, 0u);
}

}  // namespace
}  // namespace vantor::test
