// The trace file on the real disk, through the system device.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/profiler/testing/json_test_parser.h"
#include "vcore/profiler/trace_file.h"
#include "vcore/ufs/file_systems.h"
#include "vcore/ufs/testing/real_disk.h"
#include "vcore/ufs/testing/scripted_file.h"
#include "vcore/ufs/testing/sysfs_io_swap.h"

namespace vantor::test {
namespace {

// The file name used inside each fresh temporary folder.
const char *const trace_file_name = "scrivel_trace.json";

namespace fs = std::filesystem;

// One event followed by ",\n", the form trace_file_append adds to the array.
const char *const events = "{\"name\":\"a\",\"ph\":\"X\",\"ts\":1,\"dur\":2,\"pid\":1,\"tid\":1},\n";

// One call of trace_file_write on the real disk. It records the bytes before the call (none means
// no file), the expected answer, the bytes after and the number of messages posted.
struct disk_case_t {
  const char *what;
  std::optional<std::string> before;  // none: no file
  bool written;
  std::string after;
  size_t messages;
};

// "our ending": the event is written over the old "{}]\n" and the ending comes after it, so there
// are two events. "binary": the content starts with a NUL rather than "[", so it is foreign and
// left as it is.
TEST(TraceFileOnDisk, EndingRulesHoldThroughTheSystemDevice) {
  const std::string ours = std::string("[\n") + events + "{}]\n";
  const disk_case_t cases[] = {
      {"no file", std::nullopt, true, ours, 0},
      {"empty file", std::string(), true, ours, 0},
      {"our ending", ours, true, std::string("[\n") + events + events + "{}]\n", 0},
      {"foreign content", std::string("{\"traceEvents\":[]}\n"), false, "{\"traceEvents\":[]}\n", 1},
      {"binary", std::string("\0\xff[\n{}]", 7), false, std::string("\0\xff[\n{}]", 7), 1},
  };
  test::temp_folder_t folder;
  test::message_recorder_t messages;
  file_systems_startup();
  for (const disk_case_t &c : cases) {
    messages.entries.clear();
    std::string path = folder / trace_file_name;
    // Each case starts from its own file, so one case never sees another case's result.
    fs::remove(path);
    if (c.before) test::write_file(path, *c.before);
    EXPECT_EQ(trace_file_write(path.c_str(), string_dyn_t(events)), c.written) << c.what;
    std::string text = test::read_file(path);
    EXPECT_EQ(text, c.after) << c.what;
    EXPECT_EQ(messages.entries.size(), c.messages) << c.what;
    if (c.written) {
      test::json_value_t value;
      // A written file must also parse as JSON, which the ending rule exists to keep.
      EXPECT_TRUE(test::parse_json(text, value)) << c.what;
    }
  }
  file_systems_shutdown();
}

TEST(TraceFileOnDisk, FolderInTheWayIsReportedAndLeftAlone) {
  test::temp_folder_t folder;
  std::string path = folder / trace_file_name;
  // A folder at the path makes the open fail with a cause other than busy. The device's open
  // report is the only message, and the folder remains.
  fs::create_directory(path);
  test::message_recorder_t messages;
  file_systems_startup();
  EXPECT_FALSE(trace_file_write(path.c_str(), string_dyn_t(events)));
  file_systems_shutdown();
  EXPECT_TRUE(fs::is_directory(path));
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].text, "[fs] Failed to open file '" + path + "' in the create_or_read_write mode.");
}

// The first open fails for this reason; later ones go to the disk.
sysfs_error_t first_open_error = sysfs_error_none;
// Counts calls of open_failing_first. It is reset for each case.
int opens = 0;
// Used as the open entry of the swapped table. The first call answers nullptr with
// first_open_error, and every later call goes to sysfs_io_native.open.
sysfs_handle_t *open_failing_first(const char *path, open_mode_t mode, sysfs_error_t *error) {
  if (opens++ == 0) {
    if (error != nullptr) *error = first_open_error;
    return nullptr;
  }
  return sysfs_io_native.open(path, mode, error);
}

TEST(TraceFileOnDisk, AFailedOpenIsJudgedByItsOwnCause) {
  struct case_t {
    sysfs_error_t error;
    bool written;
    int opens;
    bool reported;  // with the open's own message
  } cases[] = {
      {sysfs_error_not_found, true, 2, false},  // the device makes the folders and opens again
      {sysfs_error_other, false, 1, true},
      {sysfs_error_busy, true, 2, false},  // a turn to wait for
  };
  test::temp_folder_t folder;
  std::string path = folder / trace_file_name;
  for (const case_t &c : cases) {
    // Names the failing cause in any assertion message.
    SCOPED_TRACE(c.error);
    fs::remove(path);
    test::message_recorder_t messages;
    file_systems_startup();
    {
      // The braces end the swap before file_systems_shutdown runs.
      test::sysfs_io_swap_t swap;
      swap.table.open = open_failing_first;
      first_open_error = c.error;
      opens = 0;
      EXPECT_EQ(trace_file_write(path.c_str(), string_dyn_t(events)), c.written);
      EXPECT_EQ(opens, c.opens);
    }
    file_systems_shutdown();
    // The file exists only when the events were written: with a failed open nothing is created.
    EXPECT_EQ(fs::exists(path), c.written);
    std::vector<std::string> expected;
    if (c.reported) expected.push_back("[fs] Failed to open file '" + path + "' in the create_or_read_write mode.");
    EXPECT_EQ(messages.texts(), expected);
  }
}

}  // namespace
}  // namespace vantor::test
