/*
 * Checks the buffered and unbuffered reads of file_t against a scripted file that logs each
 * request with its kind, size, offset and name. It then checks fs_copy, fs_copy_file and
 * read_lines, using memory files where no request log is needed. The read cache is an 8192-byte
 * window: a read beyond it bypasses the cache, and any write drops it. Failures are checked for
 * their messages, for the positions they leave behind and for requests left open.
 */
#include "vcore/ufs/fs_copy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/ufs/mem_file.h"
#include "vcore/ufs/testing/scripted_file.h"

namespace vantor::test {
namespace {

std::vector<uint8_t> expected_bytes(size_t from, size_t n) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = scripted_byte(from + i);
  return out;
}

std::vector<uint8_t> read_n(file_t &file, uint32_t n, bool *ok) {
  std::vector<uint8_t> out(n);
  *ok = file.read(out.data(), n);
  return out;
}

// --- read --------------------------------------------------------------------

TEST(Read, nothing_to_read_succeeds_without_a_buffer) {
  // With a count of zero nothing is read, in both modes, so a null buffer passes and no request is
  // made.
  for (bool buffered : {true, false}) {
    scripted_file_t file("a", 10);
    file.buffered = buffered;
    file.position = 4;
    EXPECT_TRUE(file.read(nullptr, 0));
    EXPECT_EQ(file.position, 4u);
    EXPECT_TRUE(file.requests().empty());
  }
}

TEST(Read, null_buffer_fails) {
  for (bool buffered : {true, false}) {
    scripted_file_t file("a", 10);
    file.buffered = buffered;
    EXPECT_FALSE(file.read(nullptr, 1));
    EXPECT_EQ(file.position, 0u);
  }
}

// With buffering off, each read becomes one request at the file's position and no cache is
// allocated.
TEST(Read, unbuffered_reads_go_straight_to_the_file) {
  scripted_file_t file("a", 100);
  file.buffered = false;
  bool ok = false;
  EXPECT_EQ(read_n(file, 30, &ok), expected_bytes(0, 30));
  EXPECT_TRUE(ok);
  EXPECT_EQ(read_n(file, 70, &ok), expected_bytes(30, 70));
  EXPECT_TRUE(ok);
  EXPECT_EQ(file.position, 100u);
  EXPECT_EQ(file.requests(), (std::vector<call_t>{{'R', 30, 0, "a"}, {'R', 70, 30, "a"}}));
  EXPECT_EQ(file.cache, nullptr);
}

// A read that fails, whether when issued or when waited on, is silent and leaves the position
// unchanged.
TEST(Read, unbuffered_failure_is_silent_and_keeps_position) {
  for (bool in_wait : {false, true}) {
    test::message_recorder_t recorder;
    scripted_file_t file("a", 100);
    file.buffered = false;
    file.fail_read_at = 1;
    file.fail_in_wait = in_wait;
    uint8_t byte = 0;
    EXPECT_FALSE(file.read(&byte, 1));
    EXPECT_EQ(file.position, 0u);
    EXPECT_TRUE(recorder.entries.empty());
    EXPECT_EQ(file.open_requests, 0);
  }
}

TEST(Read, past_the_end_of_a_small_system_file_is_too_big) {
  test::message_recorder_t recorder;
  scripted_file_t file("ten.bin", 10);
  uint8_t bytes[4];
  // At the end of a 10-byte file even one byte is too big; from position 6, four bytes fit
  // exactly, and then the next read fails again.
  file.position = 10;
  EXPECT_FALSE(file.read(bytes, 1));
  file.position = 6;
  EXPECT_TRUE(file.read(bytes, 4));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), expected_bytes(6, 4));
  EXPECT_EQ(file.position, 10u);
  EXPECT_FALSE(file.read(bytes, 1));
  EXPECT_EQ(recorder.texts(), (std::vector<std::string>{
                                  "[fs] cached read - read request too big (<SYSFS>ten.bin)",
                                  "[fs] cached read - read request too big (<SYSFS>ten.bin)",
                              }));
  EXPECT_EQ(recorder.entries[0].level, msg_level_error);
  EXPECT_EQ(file.requests(), (std::vector<call_t>{{'R', 4, 6, "ten.bin"}})) << "no request for an empty fill";
}

// A 20000-byte read is larger than the window, so it goes straight to the file and leaves the
// cache empty.
TEST(Read, more_than_the_cache_bypasses_it) {
  scripted_file_t file("big", 30000);
  bool ok = false;
  EXPECT_EQ(read_n(file, 20000, &ok), expected_bytes(0, 20000));
  EXPECT_TRUE(ok);
  EXPECT_EQ(file.position, 20000u);
  EXPECT_EQ(file.cache_size, 0u);
  EXPECT_EQ(file.requests(), (std::vector<call_t>{{'R', 20000, 0, "big"}}));
}

// Reading 8192 single bytes needs one fill; byte 8192 starts a new window at 8192.
TEST(Read, byte_reads_refill_once_per_8192_bytes) {
  scripted_file_t file("big", 100000);
  for (uint32_t i = 0; i < 8192; ++i) {
    uint8_t byte = 0;
    ASSERT_TRUE(file.read(&byte, 1));
    ASSERT_EQ(byte, scripted_byte(i));
  }
  EXPECT_EQ(file.cache_start, 0u);
  EXPECT_EQ(file.cache_size, 8192u);
  EXPECT_EQ(file.requests(), (std::vector<call_t>{{'R', 8192, 0, "big"}}));
  uint8_t byte = 0;
  ASSERT_TRUE(file.read(&byte, 1));
  EXPECT_EQ(byte, scripted_byte(8192));
  EXPECT_EQ(file.requests(), (std::vector<call_t>{{'R', 8192, 0, "big"}, {'R', 8192, 8192, "big"}}));
  EXPECT_EQ(file.cache_start, 8192u);
}

// A window at 8192 in a 10000-byte file holds only 10000 - 8192 = 1808 bytes.
TEST(Read, last_window_holds_only_what_is_left) {
  scripted_file_t file("f", 10000);
  file.position = 8192;
  bool ok = false;
  EXPECT_EQ(read_n(file, 100, &ok), expected_bytes(8192, 100));
  EXPECT_TRUE(ok);
  EXPECT_EQ(file.cache_size, 1808u);
  EXPECT_EQ(file.requests(), (std::vector<call_t>{{'R', 1808, 8192, "f"}}));
}

// From 8190, the window's last 2 bytes are used first; the remaining 2 bytes come from a new
// window, while the remaining 9998 bytes exceed 8192 and are read directly.
TEST(Read, straddling_the_window_uses_the_cached_part_first) {
  struct case_t {
    uint32_t count;
    std::vector<call_t> second;  // the request after the first fill
  } cases[] = {
      {4, {{'R', 8192, 8192, "f"}}},      // 2 cached, 2 from a new window
      {10000, {{'R', 9998, 8192, "f"}}},  // 2 cached, 9998 > 8192 read directly
  };
  for (const case_t &c : cases) {
    scripted_file_t file("f", 100000);
    uint8_t byte = 0;
    ASSERT_TRUE(file.read(&byte, 1));
    file.position = 8190;
    bool ok = false;
    EXPECT_EQ(read_n(file, c.count, &ok), expected_bytes(8190, c.count));
    EXPECT_TRUE(ok);
    EXPECT_EQ(file.position, 8190u + c.count);
    std::vector<call_t> expected{{'R', 8192, 0, "f"}};
    expected.insert(expected.end(), c.second.begin(), c.second.end());
    EXPECT_EQ(file.requests(), expected) << c.count;
  }
}

// The window holds 5000 to 13191: 4999 lies before it and triggers a refill at 4999, after which
// 6000 falls inside the new window.
TEST(Read, window_is_served_for_earlier_positions_too) {
  scripted_file_t file("f", 100000);
  file.position = 5000;
  uint8_t byte = 0;
  ASSERT_TRUE(file.read(&byte, 1));
  file.position = 4999;
  ASSERT_TRUE(file.read(&byte, 1));
  EXPECT_EQ(byte, scripted_byte(4999)) << "before the window: refilled";
  file.position = 6000;
  ASSERT_TRUE(file.read(&byte, 1));
  EXPECT_EQ(byte, scripted_byte(6000));
  EXPECT_EQ(file.requests(), (std::vector<call_t>{{'R', 8192, 5000, "f"}, {'R', 8192, 4999, "f"}}));
}

// A failed refill empties the window and reports once; the following read fills it again.
TEST(Read, failed_refill_reports_and_empties_the_window) {
  for (bool in_wait : {false, true}) {
    test::message_recorder_t recorder;
    scripted_file_t file("data/units.zox", 100);
    file.fail_read_at = 1;
    file.fail_in_wait = in_wait;
    uint8_t byte = 0;
    EXPECT_FALSE(file.read(&byte, 1));
    EXPECT_EQ(file.position, 0u);
    EXPECT_EQ(file.cache_size, 0u);
    EXPECT_EQ(file.open_requests, 0);
    EXPECT_EQ(recorder.texts(),
              std::vector<std::string>{"[fs] cached read - buffer update failed (<SYSFS>data/units.zox)"});
    ASSERT_TRUE(file.read(&byte, 1)) << "the next read refills";
    EXPECT_EQ(byte, scripted_byte(0));
  }
}

// A read larger than the window fails without a message, like an unbuffered read.
TEST(Read, failed_direct_read_is_silent) {
  test::message_recorder_t recorder;
  scripted_file_t file("f", 100000);
  file.fail_read_at = 1;
  std::vector<uint8_t> buffer(9000);
  EXPECT_FALSE(file.read(buffer.data(), 9000));
  EXPECT_EQ(file.position, 0u);
  EXPECT_TRUE(recorder.entries.empty());
}

TEST(Read, never_serves_bytes_from_before_a_write) {
  // Each way of writing drops the window, so the read sees the new bytes.
  for (int way = 0; way < 3; ++way) {
    scripted_file_t file("f", 100);
    uint8_t byte = 0;
    ASSERT_TRUE(file.read(&byte, 1));
    file.position = 10;
    bool written = false;
    if (way == 0) written = file.write("XY", 2);
    if (way == 1) {
      void *buffer = std::malloc(2);
      std::memcpy(buffer, "XY", 2);
      written = file.write_buffer(buffer, 2);
    }
    if (way == 2) written = file.write_format("%s", "XY");
    ASSERT_TRUE(written) << way;
    file.position = 0;
    bool ok = false;
    std::vector<uint8_t> back = read_n(file, 12, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(back[10], 'X') << way;
    EXPECT_EQ(back[11], 'Y') << way;
    EXPECT_EQ(back[9], scripted_byte(9));
    EXPECT_EQ(file.requests().size(), 3u) << "fill, write, refill";
  }
}

// --- fs_copy -----------------------------------------------------------------

TEST(FsCopy, copies_in_blocks_one_request_at_a_time) {
  std::vector<call_t> calls;
  scripted_file_t source("src", 10000), target("dst");
  source.calls = &calls;
  target.calls = &calls;
  // The preset cache fields must survive, which shows the copy bypasses the read cache.
  source.cache_start = 5;
  source.cache_size = 7;
  ASSERT_TRUE(fs_copy(target, source));
  EXPECT_EQ(calls, (std::vector<call_t>{
                       {'R', 4096, 0, "src"},
                       {'w', 0, 0, "src"},
                       {'W', 4096, 0, "dst"},
                       {'w', 0, 0, "dst"},
                       {'R', 4096, 4096, "src"},
                       {'w', 0, 0, "src"},
                       {'W', 4096, 4096, "dst"},
                       {'w', 0, 0, "dst"},
                       {'R', 1808, 8192, "src"},
                       {'w', 0, 0, "src"},
                       {'W', 1808, 8192, "dst"},
                       {'w', 0, 0, "dst"},
                   }));
  EXPECT_EQ(target.bytes, source.bytes);
  EXPECT_EQ(source.position, 0u);
  EXPECT_EQ(target.position, 10000u);
  EXPECT_EQ(source.cache_start, 5u) << "the read cache is not touched";
  EXPECT_EQ(source.cache_size, 7u);
  EXPECT_EQ(source.cache, nullptr);
}

// A source already at its end issues no request and leaves the target's position alone.
TEST(FsCopy, source_at_its_end_copies_nothing) {
  scripted_file_t source("src", 50), target("dst");
  source.position = 50;
  EXPECT_TRUE(fs_copy(target, source));
  EXPECT_TRUE(source.requests().empty());
  EXPECT_TRUE(target.requests().empty());
  EXPECT_EQ(target.position, 0u);
}

// Source bytes 3 to 9, "3456789", overwrite target bytes 5 to 11; the size stays 20 and the
// target's position ends at 12.
TEST(FsCopy, copies_from_and_to_the_positions_without_truncating) {
  std::unique_ptr<mem_file_t> source = create_mem_file();
  std::unique_ptr<mem_file_t> target = create_mem_file();
  ASSERT_TRUE(source->write("0123456789", 10));
  ASSERT_TRUE(target->write("abcdefghijklmnopqrst", 20));
  source->position = 3;
  target->position = 5;
  ASSERT_TRUE(fs_copy(*target, *source));
  EXPECT_EQ(source->position, 3u);
  EXPECT_EQ(target->position, 12u);
  EXPECT_EQ(target->size, 20u);
  char back[21] = {};
  target->position = 0;
  ASSERT_TRUE(target->read(back, 20));
  EXPECT_STREQ(back, "abcde3456789mnopqrst");
}

// The second read fails after one block was written; the message shows 100 because the source's
// position never moves during the copy.
TEST(FsCopy, read_failure_names_the_source_and_where_the_copy_began) {
  for (bool in_wait : {false, true}) {
    test::message_recorder_t recorder;
    scripted_file_t source("in/a.zox", 10100), target("out/a.zox");
    source.position = 100;
    source.fail_read_at = 2;
    source.fail_in_wait = in_wait;
    EXPECT_FALSE(fs_copy(target, source));
    EXPECT_EQ(recorder.texts(),
              std::vector<std::string>{"[fs_copy] error reading block: <SYSFS>in/a.zox @ 100 (chunk size 4096)"});
    EXPECT_EQ(recorder.entries[0].level, msg_level_error);
    EXPECT_EQ(target.position, 4096u) << "the block written so far stays";
    EXPECT_EQ(target.bytes, expected_bytes(100, 4096));
    EXPECT_EQ(source.open_requests, 0);
  }
}

// The first block ends at 10 + 4096 = 4106, and the failed second chunk is 6000 - 4096 = 1904
// bytes.
TEST(FsCopy, write_failure_names_the_target_and_the_failed_block) {
  for (bool in_wait : {false, true}) {
    test::message_recorder_t recorder;
    scripted_file_t source("in/a.zox", 6000), target("out/a.zox");
    target.position = 10;
    target.fail_write_at = 2;
    target.fail_in_wait = in_wait;
    EXPECT_FALSE(fs_copy(target, source));
    EXPECT_EQ(recorder.texts(),
              std::vector<std::string>{"[fs_copy] error writing block: <SYSFS>out/a.zox @ 4106 (chunk size 1904)"});
    EXPECT_EQ(target.position, 4106u);
    EXPECT_EQ(target.open_requests, 0);
  }
}

// --- fs_copy_file ------------------------------------------------------------

TEST(FsCopyFile, null_files_are_reported) {
  scripted_file_t file("f", 10);
  struct case_t {
    file_t *target;
    file_t *source;
    const char *message;
  } cases[] = {
      {nullptr, nullptr, "[fs_copy] incorrect source file!"},
      {&file, nullptr, "[fs_copy] incorrect source file!"},
      {nullptr, &file, "[fs_copy] incorrect destination file!"},
  };
  for (const case_t &c : cases) {
    test::message_recorder_t recorder;
    EXPECT_FALSE(fs_copy_file(c.target, c.source));
    EXPECT_EQ(recorder.texts(), std::vector<std::string>{c.message});
  }
}

// Both positions are set to 0 before the copy and reset to 0 after it, whatever they were.
TEST(FsCopyFile, rewinds_copies_and_rewinds) {
  scripted_file_t source("src", 5000);
  std::unique_ptr<mem_file_t> target = create_mem_file();
  source.position = 4000;
  target->position = 77;
  ASSERT_TRUE(fs_copy_file(target.get(), &source));
  EXPECT_EQ(source.position, 0u);
  EXPECT_EQ(target->position, 0u);
  EXPECT_EQ(target->size, 5000u);
  std::vector<uint8_t> back(5000);
  ASSERT_TRUE(target->read(back.data(), 5000));
  EXPECT_EQ(back, source.bytes);
}

// The third write fails at 8192 with 9000 - 8192 = 808 bytes; no rewind follows a failure, so the
// target's position stays there.
TEST(FsCopyFile, failure_leaves_positions_where_the_copy_stopped) {
  test::message_recorder_t recorder;
  std::unique_ptr<mem_file_t> source = create_mem_file();
  ASSERT_TRUE(source->set_size(9000));
  scripted_file_t target("out/b.mat");
  target.fail_write_at = 3;
  EXPECT_FALSE(fs_copy_file(&target, source.get()));
  EXPECT_EQ(recorder.texts(), (std::vector<std::string>{
                                  "[fs_copy] error writing block: <SYSFS>out/b.mat @ 8192 (chunk size 808)",
                                  "[fs_copy] failed to copy files!",
                              }));
  EXPECT_EQ(target.position, 8192u);
  EXPECT_EQ(source->position, 0u);
}

// --- read_lines --------------------------------------------------------------

TEST(ReadLines, splits_at_line_feeds_and_cuts_at_carriage_returns) {
  // A CR ends a line's text; an LF ends the line. A final line without an LF counts only if it has
  // text, so "\r" alone yields nothing, while "\n" yields one empty line.
  struct case_t {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"x\ry\nz", {"x", "z"}},
      {"a\rb", {"a"}},
      {"a\nb\rc", {"a", "b"}},
      {"abc", {"abc"}},
      {"abc\n", {"abc"}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"\r", {}},
      {"one\r\ntwo\r\n\r\nthree\r\n", {"one", "two", "", "three"}},
      {"version:1\r\nunits/a.zox\r\n", {"version:1", "units/a.zox"}},
  };
  for (const case_t &c : cases) {
    std::unique_ptr<mem_file_t> file = create_mem_file();
    if (!c.text.empty()) {
      ASSERT_TRUE(file->write(c.text.data(), uint32_t(c.text.size())));
    }
    file->position = 0;
    array_dyn_t<string_dyn_t> lines;
    // A leftover entry shows that the lines replace the array's contents rather than adding to
    // them.
    lines.append(string_dyn_t("left over"));
    ASSERT_TRUE(read_lines(lines, *file)) << c.text;
    std::vector<std::string> got;
    for (const string_dyn_t &line : lines) got.push_back(line.c_str());
    EXPECT_EQ(got, c.lines) << c.text;
  }
}

// Over 8192 bytes of lines, so the whole-file read bypasses the cache window.
TEST(ReadLines, long_file_through_the_read_cache) {
  scripted_file_t file("lines.txt");
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\r\n";
  ASSERT_GT(text.size(), 8192u);
  file.bytes.assign(text.begin(), text.end());
  array_dyn_t<string_dyn_t> lines;
  ASSERT_TRUE(read_lines(lines, file));
  ASSERT_EQ(lines.count, 3000u);
  EXPECT_STREQ(lines[0].c_str(), "line 0");
  EXPECT_STREQ(lines[2999].c_str(), "line 2999");
}

TEST(ReadLines, failed_read_answers_false_with_no_lines) {
  scripted_file_t file("lines.txt", 10);
  file.buffered = false;
  file.fail_read_at = 1;
  array_dyn_t<string_dyn_t> lines;
  lines.append(string_dyn_t("old"));
  EXPECT_FALSE(read_lines(lines, file));
  EXPECT_EQ(lines.count, 0u);
}

// A reported size of 2^32 is refused before any read request.
TEST(ReadLines, size_beyond_32_bits_answers_false) {
  scripted_file_t file("huge.txt", 10);
  file.stat_size = uint64_t(1) << 32;
  array_dyn_t<string_dyn_t> lines;
  EXPECT_FALSE(read_lines(lines, file));
  EXPECT_TRUE(file.requests().empty());
}

// The in-place array holds only two lines, so the third append fails and the array is emptied.
TEST(ReadLines, full_array_answers_false_and_empties_it) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  ASSERT_TRUE(file->write("a\nb\nc\n", 6));
  file->position = 0;
  array_inplace_t<string_dyn_t, 2> lines;
  EXPECT_FALSE(read_lines(lines, *file));
  EXPECT_EQ(lines.count, 0u);
}

}  // namespace
}  // namespace vantor::test
