// The trace file on the real disk, through the system device.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/profiler/json_test_parser.h"
#include "vcore/profiler/trace_file.h"
#include "vcore/ufs/testing/scripted_file.h"
#include "vcore/ufs/file_systems.h"

namespace vantor {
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
  char folder[] = "/tmp/scrivel-trace-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  test::message_recorder_t messages;
  file_systems_startup();
  for (const disk_case_t &c : cases) {
    messages.entries.clear();
    std::string path = std::string(folder) + "/" + trace_file_name;
    fs::remove(path);
    if (c.before) std::ofstream(path, std::ios::binary) << *c.before;
    EXPECT_EQ(trace_file_write(path.c_str(), string_dyn_t(events)), c.written) << c.what;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), c.after) << c.what;
    EXPECT_EQ(messages.entries.size(), c.messages) << c.what;
    if (c.written) {
      test::json_value_t value;
      EXPECT_TRUE(test::parse_json(text.str(), value)) << c.what;
    }
  }
  file_systems_shutdown();
  fs::remove_all(folder);
}

TEST(TraceFileOnDisk, FolderInTheWayIsReportedAndLeftAlone) {
  char folder[] = "/tmp/scrivel-trace-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string path = std::string(folder) + "/" + trace_file_name;
  fs::create_directory(path);
  test::message_recorder_t messages;
  file_systems_startup();
  EXPECT_FALSE(trace_file_write(path.c_str(), string_dyn_t(events)));
  file_systems_shutdown();
  EXPECT_TRUE(fs::is_directory(path));
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].text, "[fs] Failed to open file '" + path + "' in the create_or_read_write mode.");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vantor
