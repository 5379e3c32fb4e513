// The trace file on the real disk, through the system device.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/profiler/testing/json_test_parser.h"
#include "vcore/profiler/trace_file.h"
#include "vcore/ufs/file_systems.h"
#include "vcore/ufs/testing/real_disk.h"
#include "vcore/ufs/testing/scripted_file.h"

namespace vantor::test {
namespace {

const char *const trace_file_name = "scrivel_trace.json";

namespace fs = std::filesystem;

const char *const events = "{\"name\":\"a\",\"ph\":\"X\",\"ts\":1,\"dur\":2,\"pid\":1,\"tid\":1},\n";

struct disk_case_t {
  const char *what;
  std::optional<std::string> before;  // none: no file
  bool written;
  std::string after;
  size_t messages;
};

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
    fs::remove(path);
    if (c.before) test::write_file(path, *c.before);
    EXPECT_EQ(trace_file_write(path.c_str(), string_dyn_t(events)), c.written) << c.what;
    std::string text = test::read_file(path);
    EXPECT_EQ(text, c.after) << c.what;
    EXPECT_EQ(messages.entries.size(), c.messages) << c.what;
    if (c.written) {
      test::json_value_t value;
      EXPECT_TRUE(test::parse_json(text, value)) << c.what;
    }
  }
  file_systems_shutdown();
}

TEST(TraceFileOnDisk, FolderInTheWayIsReportedAndLeftAlone) {
  test::temp_folder_t folder;
  std::string path = folder / trace_file_name;
  fs::create_directory(path);
  test::message_recorder_t messages;
  file_systems_startup();
  EXPECT_FALSE(trace_file_write(path.c_str(), string_dyn_t(events)));
  file_systems_shutdown();
  EXPECT_TRUE(fs::is_directory(path));
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].text, "[fs] Failed to open file '" + path + "' in the create_or_read_write mode.");
}

}  // namespace
}  // namespace vantor::test
