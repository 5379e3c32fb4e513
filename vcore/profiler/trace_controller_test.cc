/*
 * Tests the trace controller end to end. Each test starts the process clock, a memory system
 * device and the profiler's process entry. It then drives trace_controller_startup, trace_scope_t
 * and trace_controller_shutdown, parses the written file with the strict test parser, and checks
 * the complete ("X") events by name, order, nesting and arguments. The memory device records every
 * open, so a test can also prove that no file was touched. TearDown undoes set-up in reverse
 * order.
 */
#include "vcore/profiler/trace_controller.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/profiler/profiler.h"
#include "vcore/profiler/testing/json_test_parser.h"
#include "vcore/profiler/trace_scope.h"
#include "vcore/thread/time_source.h"
#include "vcore/ufs/fs_device.h"
#include "vcore/ufs/testing/scripted_file.h"

namespace vantor::test {
namespace {

// Every test writes this same name, so repeated runs within a test land in one file.
const char *const trace_file_name = "scrivel_trace.json";

// Files live in a map of byte vectors, so that they outlast the file objects
// and the test sees every open.
class memory_device_t final : public fs_device_t {
 public:
  // Keyed by path; open creates an empty entry for a new path through operator[].
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::pair<std::string, open_mode_t>> opens;

  class stored_file_t final : public file_t {
   public:
    std::vector<uint8_t> &bytes;
    stored_file_t(const char *path, std::vector<uint8_t> &storage) : file_t(path), bytes(storage) {}
    io_request_t read_request(void *buffer, uint32_t size, uint64_t offset) override {
      // Testing offset first keeps bytes.size() - offset from wrapping; a read past the end
      // answers nullptr.
      if (offset > bytes.size() || size > bytes.size() - offset) return nullptr;
      std::memcpy(buffer, bytes.data() + offset, size);
      return this;
    }
    io_request_t write_request(const void *buffer, uint32_t size, uint64_t offset) override {
      // A write past the end grows the vector, zero-filling any gap.
      if (bytes.size() < offset + size) bytes.resize(offset + size);
      std::memcpy(bytes.data() + offset, buffer, size);
      return this;
    }
    bool is_done(io_request_t) override { return true; }
    bool wait(io_request_t) override { return true; }
    bool get_system_path(string &out) const override { return out.assign(name.c_str()); }
    bool get_ufs_path(string &) const override { return false; }
    bool get_display_name(string &out) const override {
      return format_display_name(out, "", kind, nullptr, name.c_str());
    }
    bool stat(file_info_t *info) override {
      info->kind = file_kind_file;
      info->size = bytes.size();
      return true;
    }
  };

  ~memory_device_t() override = default;
  std::unique_ptr<file_t> open(const char *path, open_mode_t mode, int * = nullptr) override {
    opens.emplace_back(path, mode);
    // The file refers to the map's vector, which outlives the file object; std::map never moves
    // its elements.
    return std::make_unique<stored_file_t>(path, files[path]);
  }
};

// The process services a trace needs: messages, the process clock, the
// process entry and a system device in memory.
class TraceControllerTest : public ::testing::Test {
 protected:
  test::message_recorder_t messages;
  memory_device_t device;

  void SetUp() override {
    // The clock is chosen before profiler_startup, which samples it for the process entry.
    select_time_source();
    system_device = &device;
    profiler_startup();
  }
  void TearDown() override {
    // The controller goes first, so its final flush still finds the process entry and its clock.
    trace_controller_shutdown();
    profiler_shutdown();
    system_device = nullptr;
    time_source_shutdown();
  }

  std::string trace_text() {
    // operator[] yields an empty vector when nothing was written, so the text is then empty.
    const std::vector<uint8_t> &bytes = device.files[trace_file_name];
    return std::string(bytes.begin(), bytes.end());
  }

  // The complete events of the trace file, in file order.
  std::vector<json_value_t> complete_events() {
    json_value_t trace;
    EXPECT_TRUE(parse_json(trace_text(), trace)) << trace_text();
    std::vector<json_value_t> events;
    // The trace is one top-level array; its metadata ("M") entries are skipped.
    for (const json_value_t &item : trace.items) {
      const json_value_t *phase = item.find("ph");
      if (phase != nullptr && phase->text == "X") events.push_back(item);
    }
    return events;
  }
};

const json_value_t *find_event(const std::vector<json_value_t> &events, const std::string &name) {
  for (const json_value_t &event : events)
    if (event.find("name")->text == name) return &event;
  return nullptr;
}

// True when the inner span lies within the outer one. With outer ts 100 dur 50 and inner ts 120
// dur 30, both end at 150, which still counts.
bool encloses(const json_value_t &outer, const json_value_t &inner) {
  double outer_start = outer.find("ts")->number, inner_start = inner.find("ts")->number;
  return outer_start <= inner_start &&
         inner_start + inner.find("dur")->number <= outer_start + outer.find("dur")->number;
}

TEST_F(TraceControllerTest, WithoutTracingNothingIsRecordedAndNoFileIsOpened) {
  trace_controller_startup(false, trace_file_name);
  EXPECT_FALSE(trace_recording());
  {
    // With tracing off, even a scope with a result and a size leaves events empty.
    trace_scope_t scope("file", "a.zox", trace_result_failed);
    scope.set_size(3);
  }
  EXPECT_TRUE(trace_controller->events.empty());
  trace_controller_shutdown();
  EXPECT_TRUE(device.opens.empty());
  EXPECT_TRUE(messages.entries.empty());
}

TEST_F(TraceControllerTest, ShutdownAppendsNestedEventsToTheTraceFile) {
  trace_controller_startup(true, trace_file_name);
  ASSERT_TRUE(trace_recording());
  {
    trace_scope_t run("tool", "run_tool");
    {
      trace_scope_t file("file", "units/a \"b\".zox", trace_result_failed);
      file.set_size(1234);
      {
        trace_scope_t step("step", "open", trace_result_failed);
        step.end(true);
      }
      // Left by an early return: reports the failure it was made with.
      trace_scope_t parse("step", "parse", trace_result_failed);
    }
  }
  trace_controller_shutdown();

  ASSERT_EQ(device.opens.size(), 1u);
  EXPECT_EQ(device.opens[0].first, trace_file_name);
  // The file is opened for read and write and created when absent, so a later run adds to an
  // existing trace.
  EXPECT_EQ(device.opens[0].second, open_mode_create_or_read_write);
  std::vector<json_value_t> events = complete_events();
  std::vector<std::string> names;
  for (const json_value_t &event : events) names.push_back(event.find("name")->text);
  // File order is the order the events began in, so viewers nest them as they come.
  EXPECT_EQ(names, (std::vector<std::string>{"PROCESS", "startup", "run_tool", "units/a \"b\".zox", "open", "parse",
                                             "shutdown"}));
  const json_value_t &process = events[0];
  // PROCESS is ended only at the flush, so it spans every other event.
  for (size_t i = 1; i < events.size(); ++i) EXPECT_TRUE(encloses(process, events[i])) << names[i];
  EXPECT_TRUE(encloses(events[2], events[3]));
  EXPECT_TRUE(encloses(events[3], events[4]));
  EXPECT_TRUE(encloses(events[3], events[5]));
  EXPECT_EQ(events[3].find("args")->find("size")->number, 1234.0);
  EXPECT_EQ(events[3].find("args")->find("result")->text, "failed");
  EXPECT_EQ(events[4].find("args")->find("result")->text, "ok");
  EXPECT_EQ(events[5].find("args")->find("result")->text, "failed");
  // A scope given neither a size nor a result writes empty args.
  EXPECT_EQ(events[2].find("args")->members.size(), 0u);
  for (const json_value_t &event : events) EXPECT_EQ(event.find("pid")->number, double(profiler_process->pid));
  EXPECT_TRUE(messages.entries.empty());
}

TEST_F(TraceControllerTest, TwoRunsShareOneArray) {
  for (const char *path : {"first.zox", "second.zox"}) {
    trace_controller_startup(true, trace_file_name);
    { trace_scope_t file("file", path); }
    // Each pass makes and flushes its own controller, and both write into the same file.
    trace_controller_shutdown();
  }
  std::vector<json_value_t> events = complete_events();
  ASSERT_NE(find_event(events, "first.zox"), nullptr);
  ASSERT_NE(find_event(events, "second.zox"), nullptr);
  // The file stays one JSON array: it opens with "[\n" and ends with an empty object before "]".
  // That empty object is what makes the ",\n" after the last event valid.
  EXPECT_EQ(trace_text().substr(0, 2), "[\n");
  EXPECT_EQ(trace_text().substr(trace_text().size() - 4), "{}]\n");
}

TEST_F(TraceControllerTest, ForeignTraceFileIsNotTouched) {
  const std::string foreign = "my notes\n";
  device.files[trace_file_name].assign(foreign.begin(), foreign.end());
  trace_controller_startup(true, trace_file_name);
  { trace_scope_t file("file", "a.zox"); }
  trace_controller_shutdown();
  // A file that is not a trace is left byte for byte, with one warning instead.
  EXPECT_EQ(trace_text(), foreign);
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].level, msg_level_warning);
}

TEST_F(TraceControllerTest, ScopeOfAnEarlierControllerEndsNothingInALaterOne) {
  trace_controller_startup(true, trace_file_name);
  auto stale = std::make_unique<trace_scope_t>("file", "stale.zox");
  trace_controller_shutdown();
  trace_controller_startup(true, trace_file_name);
  trace_scope_t fresh("file", "fresh.zox", trace_result_failed);
  // The controller id changed at the second start-up, so destroying the stale scope must not end
  // or mark fresh.zox.
  stale.reset();
  fresh.end(true);
  trace_controller_shutdown();
  std::vector<json_value_t> events = complete_events();
  const json_value_t *event = find_event(events, "fresh.zox");
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->find("args")->find("result")->text, "ok");
}

TEST_F(TraceControllerTest, ScopeOpenAcrossAFlushLeavesLaterEventsAlone) {
  trace_controller_startup(true, trace_file_name);
  auto across = std::make_unique<trace_scope_t>("file", "across.zox", trace_result_failed);
  // Before the flush, PROCESS, startup and across.zox hold slots 0, 1 and 2. The flush empties the
  // array, so l0, l1 and l2 take 0, 1 and 2 again, and l2 reuses the slot of across.zox.
  ASSERT_TRUE(trace_controller->flush());
  // Enough events that the slot of "across.zox" is taken again.
  trace_scope_t l0("file", "l0"), l1("file", "l1"), l2("file", "l2");
  l2.end();
  // l2 ends first, so any result written through the stale slot would show on l2 in the file.
  across->end(true);
  l1.end();
  l0.end();
  trace_controller_shutdown();
  std::vector<json_value_t> events = complete_events();
  ASSERT_NE(find_event(events, "across.zox"), nullptr);
  // Written while still open: it ends at the flush and has no result yet.
  EXPECT_EQ(find_event(events, "across.zox")->find("args")->find("result"), nullptr);
  ASSERT_NE(find_event(events, "l2"), nullptr);
  EXPECT_EQ(find_event(events, "l2")->find("args")->find("result"), nullptr);
}

TEST_F(TraceControllerTest, EventStillOpenAtShutdownEndsThere) {
  trace_controller_startup(true, trace_file_name);
  auto open_scope = std::make_unique<trace_scope_t>("file", "late.zox");
  trace_controller_shutdown();
  // The scope is destroyed only after shutdown has written the file and the controller is gone.
  open_scope.reset();
  std::vector<json_value_t> events = complete_events();
  const json_value_t *event = find_event(events, "late.zox");
  ASSERT_NE(event, nullptr);
  // events[0] is PROCESS, which is ended at the same flush that closed late.zox.
  EXPECT_TRUE(encloses(events[0], *event));
}

}  // namespace
}  // namespace vantor::test
