/*
 * Tests trace_file_append against scripted_file_t, an in-memory file whose bytes the tests set and
 * read back and whose reads, writes and resizes can be made to fail. The cases cover starting a
 * new array, appending runs, leaving anything that does not start with "[" and end with "{}]\n"
 * untouched, and returning the file to its old bytes after a failed or partial write. Each test
 * installs a message_recorder_t so it can count the posted messages and check their text.
 */
#include "vcore/profiler/trace_file.h"

#include <gtest/gtest.h>

#include <string>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/profiler/testing/json_test_parser.h"
#include "vcore/ufs/testing/scripted_file.h"

namespace vantor::test {
namespace {

// Copies the scripted bytes into a std::string, which keeps any NUL byte, so a comparison sees the
// whole file.
std::string contents(const scripted_file_t &file) { return std::string(file.bytes.begin(), file.bytes.end()); }

void set_contents(scripted_file_t &file, const std::string &text) { file.bytes.assign(text.begin(), text.end()); }

// Two different events, so the order of appended runs shows up in the result.
const char *const run_one = "{\"name\":\"a\",\"ph\":\"X\",\"ts\":1,\"dur\":2,\"pid\":1,\"tid\":1},\n";
const char *const run_two = "{\"name\":\"b\",\"ph\":\"X\",\"ts\":5,\"dur\":1,\"pid\":2,\"tid\":2},\n";

TEST(TraceFile, NewFileStartsTheArray) {
  test::message_recorder_t messages;
  scripted_file_t file("scrivel_trace.json");
  ASSERT_TRUE(trace_file_append(file, string_dyn_t(run_one)));
  EXPECT_EQ(contents(file), std::string("[\n") + run_one + "{}]\n");
  EXPECT_TRUE(messages.entries.empty());
}

// The third append passes no events: the text is only the ending, written over the old ending at
// size minus 4, so the bytes stay the same.
TEST(TraceFile, RunsAppendToOneArray) {
  test::message_recorder_t messages;
  scripted_file_t file("scrivel_trace.json");
  ASSERT_TRUE(trace_file_append(file, string_dyn_t(run_one)));
  ASSERT_TRUE(trace_file_append(file, string_dyn_t(run_two)));
  // A run that recorded nothing keeps the file valid too.
  ASSERT_TRUE(trace_file_append(file, string_dyn_t("")));
  EXPECT_EQ(contents(file), std::string("[\n") + run_one + run_two + "{}]\n");
  json_value_t value;
  ASSERT_TRUE(parse_json(contents(file), value));
  ASSERT_EQ(value.kind, json_value_t::array_kind);
  // Two events plus the empty object from the ending, which is why the ending keeps the array
  // valid.
  ASSERT_EQ(value.items.size(), 3u);
  EXPECT_EQ(value.items[0].find("name")->text, "a");
  EXPECT_EQ(value.items[1].find("name")->text, "b");
  EXPECT_TRUE(value.items[2].members.empty());
  EXPECT_TRUE(messages.entries.empty());
}

// "[{}]\n" is exactly 5 bytes, the smallest size check_trace_file takes (1 + 4). The events go in
// at position 1, so no line end follows "[".
TEST(TraceFile, SmallestTraceFileIsAccepted) {
  test::message_recorder_t messages;
  scripted_file_t file("scrivel_trace.json");
  set_contents(file, "[{}]\n");
  ASSERT_TRUE(trace_file_append(file, string_dyn_t(run_one)));
  EXPECT_EQ(contents(file), std::string("[") + run_one + "{}]\n");
}

// Each case fails one check: "{}]\n", "[" and "\n" are shorter than 5 bytes, "hello" and "x..." do
// not start with "[", and the others do not end in exactly "{}]\n".
TEST(TraceFile, ForeignContentIsLeftUntouchedWithAWarning) {
  const char *const cases[] = {
      "hello",
      "[1,2]\n",
      "{}]\n",       // right ending, not an array
      "[\n{}]",      // ending without its line end
      "[\n{}]\n\n",  // something after the ending
      "[\n{}]\r\n",  // line end converted
      "x\n{\"a\":1},\n{}]\n",
      "[",
      "\n",
  };
  for (const char *foreign : cases) {
    test::message_recorder_t messages;
    scripted_file_t file("scrivel_trace.json");
    set_contents(file, foreign);
    EXPECT_FALSE(trace_file_append(file, string_dyn_t(run_one))) << foreign;
    EXPECT_EQ(contents(file), foreign);
    // The check only reads, so rejecting a file never writes to it.
    EXPECT_EQ(file.writes, 0u) << foreign;
    ASSERT_EQ(messages.entries.size(), 1u) << foreign;
    EXPECT_EQ(messages.entries[0].level, msg_level_warning);
    EXPECT_EQ(messages.entries[0].text,
              "[profiler] <SYSFS>scrivel_trace.json does not end like a trace file (\"{}]\"); it is left untouched "
              "and no events are written.");
  }
}

// The 7 bytes end in "}]\n\0". The last four are compared with memcmp, so the NUL counts as
// content and the ending does not match.
TEST(TraceFile, NulInsideIsNotMistakenForTheEnd) {
  test::message_recorder_t messages;
  scripted_file_t file("scrivel_trace.json");
  std::string foreign("[\n{}]\n\0", 7);
  set_contents(file, foreign);
  EXPECT_FALSE(trace_file_append(file, string_dyn_t(run_one)));
  EXPECT_EQ(contents(file), foreign);
}

TEST(TraceFile, EveryCutOfATraceFileIsLeftUntouched) {
  // A file cut short at any byte (a full disk, a killed writer) is never
  // extended into something that is not one array.
  scripted_file_t whole("scrivel_trace.json");
  ASSERT_TRUE(trace_file_append(whole, string_dyn_t(run_one)));
  ASSERT_TRUE(trace_file_append(whole, string_dyn_t(run_two)));
  std::string full = contents(whole);
  // Events contain no "]", so no prefix of full ends in "{}]\n". Each cut is either shorter than 5
  // bytes or has the wrong ending.
  for (size_t cut = 1; cut < full.size(); ++cut) {
    test::message_recorder_t messages;
    scripted_file_t file("scrivel_trace.json");
    set_contents(file, full.substr(0, cut));
    EXPECT_FALSE(trace_file_append(file, string_dyn_t(run_one))) << cut;
    EXPECT_EQ(contents(file), full.substr(0, cut)) << cut;
    EXPECT_EQ(messages.entries.size(), 1u) << cut;
  }
}

// A failed read posts its own message and check_trace_file adds none. A failed write first
// restores the old length and then posts the profiler's one warning.
TEST(TraceFile, FailedReadOrWriteIsReportedOnce) {
  struct failure_case_t {
    const char *what;
    const char *start;
    uint32_t fail_read_at;
    uint32_t fail_write_at;
    message_level_t level;
    const char *message;  // the start of the one message
  };
  const failure_case_t cases[] = {
      {"read of the start", "[\n{}]\n", 1, 0, msg_level_error, "[fs] cached read - buffer update failed"},
      {"write of a new file", "", 0, 1, msg_level_warning,
       "[profiler] Failed to write the events to <SYSFS>scrivel_trace.json; no events are written."},
      {"write of an append", "[\n{}]\n", 0, 1, msg_level_warning,
       "[profiler] Failed to write the events to <SYSFS>scrivel_trace.json; no events are written."},
  };
  for (const failure_case_t &c : cases) {
    test::message_recorder_t messages;
    scripted_file_t file("scrivel_trace.json");
    set_contents(file, c.start);
    // A value of 0 lets every read or write succeed, as the retry below relies on.
    file.fail_read_at = c.fail_read_at;
    file.fail_write_at = c.fail_write_at;
    EXPECT_FALSE(trace_file_append(file, string_dyn_t(run_one))) << c.what;
    EXPECT_EQ(contents(file), c.start) << c.what;
    ASSERT_EQ(messages.entries.size(), 1u) << c.what;
    EXPECT_EQ(messages.entries[0].level, c.level) << c.what;
    // An rfind starting at 0 that answers 0 means the text begins with the expected message.
    EXPECT_EQ(messages.entries[0].text.rfind(c.message, 0), 0u) << c.what << ": " << messages.entries[0].text;
  }
}

// A full disk can stop the write part-way: the file goes back to its old
// length and ending, so it stays one array and the next run can append.
TEST(TraceFile, WriteStoppedPartWayPutsTheFileBack) {
  const char *const starts[] = {"", "[\n{}]\n", "[\n{\"name\":\"a\"},\n{}]\n"};
  for (const char *start : starts) {
    // Worked case: the start is "[\n{}]\n" with 20 bytes stored. The write at position 2 grows the
    // file to 22 bytes. set_size(6) cuts it back, and "{}]\n" is written again at position 2.
    for (uint32_t stored : {1u, 3u, 4u, 20u}) {
      SCOPED_TRACE(testing::Message() << "start " << start << ", stored " << stored);
      test::message_recorder_t messages;
      scripted_file_t file("scrivel_trace.json");
      set_contents(file, start);
      file.fail_write_at = 1;
      file.partial_write_bytes = stored;
      EXPECT_FALSE(trace_file_append(file, string_dyn_t(run_one)));
      EXPECT_EQ(contents(file), start);
      ASSERT_EQ(messages.entries.size(), 1u);
      EXPECT_EQ(messages.entries[0].text,
                "[profiler] Failed to write the events to <SYSFS>scrivel_trace.json; no events are written.");
      // The next run succeeds, which shows the put-back file is a valid trace again.
      file.fail_write_at = 0;
      EXPECT_TRUE(trace_file_append(file, string_dyn_t(run_two)));
    }
  }
}

TEST(TraceFile, FileThatCannotBePutBackSaysSo) {
  test::message_recorder_t messages;
  scripted_file_t file("scrivel_trace.json");
  set_contents(file, "[\n{}]\n");
  file.fail_write_at = 1;
  file.partial_write_bytes = 8;
  // Both the write and set_size fail, so the ending is not written again and the message uses the
  // "or restore," wording.
  file.set_size_fails = true;
  EXPECT_FALSE(trace_file_append(file, string_dyn_t(run_one)));
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].text,
            "[profiler] Failed to write the events to, or restore, <SYSFS>scrivel_trace.json; no events are "
            "written.");
}

}  // namespace
}  // namespace vantor::test
