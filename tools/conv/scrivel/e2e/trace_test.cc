// "-trace" through the real binary: the trace file in the working folder.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tools/conv/scrivel/e2e/staged_tool.h"
#include "vcore/profiler/testing/json_test_parser.h"

namespace vantor::test {
namespace {

const char *const trace_name = "scrivel_trace.json";
const std::vector<std::string> steps{"open",       "copy into memory", "parse", "filter", "create target",
                                     "write back", "dependency record"};

struct event_t {
  std::string name, category;
  double start, end;
  double pid, tid;
  const json_value_t *args;
};

// Answers 0 when python3's own JSON module reads the file as one array.
int python_json_check(const std::string &file) {
  launch_t launch;
  launch.binary = "/usr/bin/python3";
  launch.arguments = {"-c",
                      "import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8')); "
                      "sys.exit(0 if isinstance(d,list) else 3)",
                      file};
  launch.working_folder = ".";
  return finish_process(start_process(launch));
}

// Whether python3 is there and reads our paths: it tells an array from an
// object. Under Wine the Linux python3 starts but gets Windows paths.
bool python_json_check_works(const staged_tool_t &tool) {
  tool.write("array.json", "[{}]");
  tool.write("object.json", "{}");
  return python_json_check(tool.path("array.json")) == 0 && python_json_check(tool.path("object.json")) == 3;
}

std::vector<event_t> complete_events(const json_value_t &trace) {
  std::vector<event_t> events;
  for (const json_value_t &item : trace.items) {
    const json_value_t *phase = item.find("ph");
    if (phase == nullptr || phase->text != "X") continue;
    double start = item.find("ts")->number;
    events.push_back({item.find("name")->text, item.find("cat")->text, start, start + item.find("dur")->number,
                      item.find("pid")->number, item.find("tid")->number, item.find("args")});
  }
  return events;
}

bool encloses(const event_t &outer, const event_t &inner) {
  return outer.pid == inner.pid && outer.tid == inner.tid && outer.start <= inner.start && inner.end <= outer.end;
}

// Viewers draw events of one thread as a tree: two of them either do not
// overlap or one holds the other.
void expect_well_nested(const std::vector<event_t> &events) {
  for (size_t i = 0; i < events.size(); ++i)
    for (size_t k = i + 1; k < events.size(); ++k) {
      const event_t &a = events[i], &b = events[k];
      if (a.pid != b.pid || a.tid != b.tid) continue;
      bool apart = a.end <= b.start || b.end <= a.start;
      EXPECT_TRUE(apart || encloses(a, b) || encloses(b, a)) << a.name << " and " << b.name;
    }
}

// Quotes, a backslash and a control byte must be escaped. A byte that is not
// UTF-8 cannot name a file of the tool, but its path still reaches the trace.
const std::string odd_name = "odd \"name\" \\ \x01 caf\xc3\xa9.txt";
const std::string not_utf8 = "bad \xff.txt";
// Windows forbids quotes, backslashes and control bytes in names; there the
// odd name keeps to text outside ASCII.
const std::string odd_name_kept_everywhere = "odd caf\xc3\xa9 \xe6\x97\xa5.txt";

TEST(Trace, TwoRunsMakeOneArrayWithTheEventsOfBoth) {
  staged_tool_t tool;
  tool.write("R/a.txt", "a\r\nb");
  tool.write("R/" + odd_name, "x");
  const std::string odd = tool.exists("R/" + odd_name) ? odd_name : odd_name_kept_everywhere;
  tool.write("R/" + odd, "x");
  // "-trace" takes the next argument as its value, so it goes last.
  run_result_t first = tool.run({"-root", "R", "a.txt", "-trace"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  std::string after_first = tool.read(trace_name);
  // A UTF-16 command line cannot carry the bytes that are not UTF-8.
  std::vector<std::string> second_arguments = {"-root", "R", odd};
  if (launch_carries_any_bytes) second_arguments.push_back(not_utf8);
  second_arguments.push_back("-trace");
  run_result_t second = tool.run(second_arguments);
  ASSERT_EQ(second.exit_code, launch_carries_any_bytes ? 1 : 0) << second.err;
  std::string text = tool.read(trace_name);
  // The second run went on from where the first one ended.
  EXPECT_EQ(text.compare(0, after_first.size() - 4, after_first, 0, after_first.size() - 4), 0);
  EXPECT_EQ(text.substr(0, 2), "[\n");
  EXPECT_EQ(text.substr(text.size() - 4), "{}]\n");

  if (python_json_check_works(tool)) {
    EXPECT_EQ(python_json_check(tool.path(trace_name)), 0) << text;
  }
  json_value_t trace;
  ASSERT_TRUE(vantor::test::parse_json(text, trace)) << text;
  ASSERT_EQ(trace.kind, json_value_t::array_kind);
  std::vector<event_t> events = complete_events(trace);
  expect_well_nested(events);

  std::map<std::string, std::vector<const event_t *>> by_name;
  for (const event_t &event : events) by_name[event.name].push_back(&event);
  ASSERT_EQ(by_name["PROCESS"].size(), 2u);
  ASSERT_EQ(by_name["run_tool"].size(), 2u);
  EXPECT_EQ(by_name["startup"].size(), 2u);
  EXPECT_EQ(by_name["shutdown"].size(), 2u);
  for (int run = 0; run < 2; ++run) {
    const event_t &process = *by_name["PROCESS"][run];
    for (const event_t &event : events)
      if (event.pid == process.pid) {
        EXPECT_TRUE(encloses(process, event)) << event.name;
      }
  }

  // Each file holds its steps, in pipeline order, with size and result.
  struct file_case_t {
    std::string path;
    double size;
    const char *result;
    std::vector<std::string> steps;
    const char *last_result;
  };
  std::vector<file_case_t> files = {
      {"a.txt", 4, "ok", steps, "ok"},
      {odd, 1, "ok", steps, "ok"},
  };
  if (launch_carries_any_bytes) files.push_back({"bad \xef\xbf\xbd.txt", -1, "failed", {"open"}, "failed"});
  for (const file_case_t &c : files) {
    ASSERT_EQ(by_name[c.path].size(), 1u) << c.path;
    const event_t &file = *by_name[c.path][0];
    EXPECT_EQ(file.category, "file");
    EXPECT_EQ(file.args->find("result")->text, c.result) << c.path;
    if (c.size >= 0) {
      EXPECT_EQ(file.args->find("size")->number, c.size) << c.path;
    } else {
      EXPECT_EQ(file.args->find("size"), nullptr) << c.path;
    }
    bool in_a_run = false;
    for (const event_t *run : by_name["run_tool"]) in_a_run |= encloses(*run, file);
    EXPECT_TRUE(in_a_run) << c.path;
    std::vector<const event_t *> inner;
    for (const event_t &event : events)
      if (event.category == "step" && encloses(file, event) && &event != &file) inner.push_back(&event);
    std::vector<std::string> names;
    for (const event_t *step : inner) names.push_back(step->name);
    EXPECT_EQ(names, c.steps) << c.path;
    ASSERT_FALSE(inner.empty());
    EXPECT_EQ(inner.back()->args->find("result")->text, c.last_result) << c.path;
  }
  // The filter step reports the size without the carriage return.
  for (const event_t &event : events)
    if (event.name == "filter" && encloses(*by_name["a.txt"][0], event)) {
      EXPECT_EQ(event.args->find("size")->number, 3);
    }
}

TEST(Trace, WithoutTraceNoFileIsMade) {
  staged_tool_t tool;
  tool.write("R/a.txt", "a");
  run_result_t result = tool.run({"-root", "R", "a.txt"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_FALSE(tool.exists(trace_name));
}

TEST(Trace, FileGoesToTheWorkingFolder) {
  staged_tool_t tool;
  tool.write("R/a.txt", "a");
  tool.make_folder("work");
  run_result_t result = tool.run({"-root", "R", "a.txt", "-trace"}, tool.path("work"));
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(tool.exists(std::string("work/") + trace_name));
  EXPECT_FALSE(tool.exists(trace_name));
}

TEST(Trace, ForeignFileIsLeftByteForByte) {
  const std::string cases[] = {
      "{\"traceEvents\":[]}\n",
      "[\n{}]",
      std::string("[\n{}]\n\0", 7),
  };
  for (const std::string &foreign : cases) {
    staged_tool_t tool;
    tool.write("R/a.txt", "a");
    tool.write(trace_name, foreign);
    run_result_t result = tool.run({"-root", "R", "a.txt", "-trace"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(tool.read(trace_name), foreign);
    EXPECT_EQ(result.err,
              "*** WARNING *** : [profiler] <SYSFS>scrivel_trace.json does not end like a trace file (\"{}]\"); it is "
              "left untouched and no events are written.\r\n");
    // The run itself did its work.
    EXPECT_TRUE(tool.exists("rsrc/R/@cache/a.txt"));
  }
}

// A disk that fills up while the events are written: the trace file goes back
// to what it was, so the next run can still append.
TEST(Trace, DiskFullWhileWritingPutsTheFileBack) {
  if (!launch_can_limit_file_size) GTEST_SKIP() << "no cap on a child's file sizes here to fill the disk with";
  staged_tool_t tool;
  tool.write("R/a.txt", "a");
  ASSERT_EQ(tool.run({"-root", "R", "a.txt", "-trace"}).exit_code, 0);
  const std::string before = tool.read(trace_name);
  // Room for a few more bytes only: the write stops part-way.
  run_result_t full = tool.run({"-root", "R", "a.txt", "-trace"}, "", before.size() + 16);
  EXPECT_EQ(full.exit_code, 0) << full.err;
  EXPECT_EQ(tool.read(trace_name), before);
  EXPECT_EQ(full.err,
            "*** WARNING *** : [profiler] Failed to write the events to <SYSFS>scrivel_trace.json; no events are "
            "written.\r\n");
  ASSERT_EQ(tool.run({"-root", "R", "a.txt", "-trace"}).exit_code, 0);
  json_value_t trace;
  EXPECT_TRUE(vantor::test::parse_json(tool.read(trace_name), trace));
}

}  // namespace
}  // namespace vantor::test
