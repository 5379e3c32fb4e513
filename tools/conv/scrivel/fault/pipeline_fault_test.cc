// I/O faults under the whole filter pipeline, in-process, with the file service
// wrapped by faulty_sysfs_io. For each operation the Nth call fails (once, or
// from then on), N = 1, 2, ... until a run ends without the fault firing. After
// every run: the failure is reported with the pipeline's message and the file
// counts as failed, the previous target and dependency file are byte for byte
// what they were, no ".atomic" file is left, and the next file of the same run
// is processed normally. A dependency file that cannot be written or renamed
// fails the file too, with the old record left; one whose buffer cannot even
// be made is no failure of the file, and the record is then absent or whole,
// never partial.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/conv/scrivel/fault/fault_content_root.h"
#include "tools/conv/scrivel/filter_file.h"
#include "vcore/log/message.h"
#include "vcore/log/testing/message_recorder.h"
#include "vcore/ufs/rcfs_device.h"
#include "vcore/ufs/testing/faulty_sysfs_io.h"

namespace vantor::test {
namespace {

namespace fs = std::filesystem;

// The process services as the tool starts them, with the wrapping file service.
class process_environment_t final : public ::testing::Environment {
 public:
  void SetUp() override { start_services_over_faults(); }
  void TearDown() override { process_shutdown(); }
};

const auto *const environment = ::testing::AddGlobalTestEnvironment(new process_environment_t);

enum class step_t { source, target, dependency };

step_t step_of(const std::string &path) {
  if (path.find("/@cache/") != std::string::npos) return step_t::target;
  if (path.find("/@dep/") != std::string::npos) return step_t::dependency;
  return step_t::source;
}

const char *step_name(step_t step) {
  switch (step) {
    case step_t::source: return "read source";
    case step_t::target: return "write target";
    case step_t::dependency: return "write dependency";
  }
  return "?";
}

bool is_write(fault_op_t op) {
  return op == fault_op_t::write || op == fault_op_t::short_write || op == fault_op_t::disk_full;
}

const char *const write_back_failed = "sub/a.txt: Failed to write back the filtered data from the target memory file.";
const char *const record_failed = "sub/a.txt: Failed to write the dependency file.";

// The messages a fault of `op` in `step` must give, in order; a text ending
// in "*" stands for any message that begins with the rest.
std::vector<std::string> expected_messages(fault_op_t op, step_t step) {
  const std::string failed_copy = "[fs_copy] failed to copy files!";
  switch (step) {
    case step_t::source:
      if (op == fault_op_t::open) return {"sub/a.txt: Unable to open file"};
      return {"[fs_copy] error reading block: *", failed_copy, "sub/a.txt: Unable to copy file to memfile."};
    case step_t::target:
      if (op == fault_op_t::move) return {"[sysfs_atomic_file_t] Cannot rename buffer file.", write_back_failed};
      if (is_write(op)) return {"[fs_copy] error writing block: *", failed_copy, write_back_failed};
      return {"sub/a.txt: Failed to create target file."};
    case step_t::dependency:
      if (op == fault_op_t::move) return {"[sysfs_atomic_file_t] Cannot rename buffer file.", record_failed};
      if (is_write(op)) return {"[fs_copy] error writing block: *", failed_copy, record_failed};
      return {};
  }
  return {};
}

void expect_messages(const std::vector<std::string> &got, const std::vector<std::string> &expected,
                     const std::string &what) {
  ASSERT_EQ(got.size(), expected.size()) << what << ": " << ::testing::PrintToString(got);
  for (size_t i = 0; i < got.size(); ++i) {
    const std::string &e = expected[i];
    if (!e.empty() && e.back() == '*')
      EXPECT_EQ(got[i].substr(0, e.size() - 1), e.substr(0, e.size() - 1)) << what;
    else
      EXPECT_EQ(got[i], e) << what;
  }
}

struct fault_case_t {
  fault_op_t op;
  bool persistent;
  fault_op_t then;  // fails on every call after the first fault
};

// What happened at each step for one plan, for the summary.
using outcomes_t = std::map<std::string, std::set<std::string>>;

class PipelineFaultTest : public ::testing::Test {
 protected:
  void TearDown() override { fault_disarm(); }

  // Runs sub/a.txt under the plan, then next.txt; answers whether the fault fired.
  bool run_once(const fault_plan_t &plan, outcomes_t &outcomes, bool expect_no_atomic) {
    root.reset();
    fault_disarm();
    rcfs_device_t device(root.base.c_str(), "R");
    log.take_texts();
    fault_arm(plan);
    bool ok = filter_file(device, "sub/a.txt", text_format_none);
    uint32_t fired = fault_fired();
    std::string where = fault_first_path();
    fault_disarm();
    std::vector<std::string> messages = log.take_texts();

    std::string what = std::string(fault_op_name(plan.op)) + (plan.persistent ? " from" : " at") + " call " +
                       std::to_string(plan.nth) + (plan.then != fault_op_t::none ? ", then " : "") +
                       (plan.then != fault_op_t::none ? fault_op_name(plan.then) : "");
    std::string target = read_file(root.target("sub/a.txt"));
    bool dependency_exists = fs::exists(root.dependency("sub/a.txt"));
    std::string dependency = dependency_exists ? read_file(root.dependency("sub/a.txt")) : "";
    std::vector<std::string> atomic = root.atomic_files();

    // A failed identity check reads as another writer's rename, which the open
    // mostly answers by trying again: then the run is as if nothing happened.
    bool retried = fired != 0 && plan.op == fault_op_t::same_file && ok && messages.empty() &&
                   target == without_cr(tested_source()) && dependency == new_dependency;
    if (retried) outcomes[step_name(step_of(where))].insert("retried, all new");
    if (fired == 0 || retried) {
      EXPECT_TRUE(ok) << what;
      EXPECT_EQ(target, without_cr(tested_source())) << what;
      EXPECT_EQ(dependency, new_dependency) << what;
      EXPECT_TRUE(messages.empty()) << what << ": " << ::testing::PrintToString(messages);
    } else {
      step_t step = step_of(where);
      expect_messages(messages, expected_messages(plan.op, step), what);
      std::string outcome;
      if (step == step_t::dependency && !expected_messages(plan.op, step).empty()) {
        // The new record was not written or not renamed: the file fails, the
        // target is new and the old record stays.
        EXPECT_FALSE(ok) << what;
        EXPECT_EQ(target, without_cr(tested_source())) << what;
        EXPECT_EQ(dependency, root.previous_dependency) << what;
        outcome = ok ? "TRUE" : "false, target new, record old";
      } else if (step == step_t::dependency) {
        // Its buffer could not be made: no failure of the file, the target
        // is new, the record absent or whole.
        EXPECT_TRUE(ok) << what;
        EXPECT_EQ(target, without_cr(tested_source())) << what;
        EXPECT_TRUE(!dependency_exists || dependency == new_dependency || dependency == root.previous_dependency)
            << what << ": partial dependency file " << ::testing::PrintToString(dependency);
        outcome = !dependency_exists                       ? "true, record absent"
                  : dependency == new_dependency           ? "true, record new"
                  : dependency == root.previous_dependency ? "true, record old"
                                                           : "true, RECORD PARTIAL";
      } else {
        EXPECT_FALSE(ok) << what;
        EXPECT_EQ(target, old_target) << what;
        EXPECT_EQ(dependency, root.previous_dependency) << what;
        outcome = ok ? "TRUE" : "false, old target and record";
      }
      if (!atomic.empty()) outcome += ", .atomic LEFT";
      outcomes[step_name(step)].insert(outcome);
    }
    if (expect_no_atomic || fired == 0 || retried) {
      EXPECT_TRUE(atomic.empty()) << what << ": " << ::testing::PrintToString(atomic);
    }

    // The next file of the same run is processed normally.
    bool next_ok = filter_file(device, "next.txt", text_format_none);
    EXPECT_TRUE(next_ok) << what;
    EXPECT_EQ(read_file(root.target("next.txt")), without_cr(next_source)) << what;
    EXPECT_EQ(read_file(root.dependency("next.txt")), "version:1\r\nnext.txt\r\n") << what;
    EXPECT_TRUE(log.take_texts().empty()) << what;
    return fired != 0;
  }

  // Fails call N = 1, 2, ... of the case's operation until a run ends without
  // the fault, then prints what happened at each step.
  void fail_at_every_call(const fault_case_t &c, bool expect_no_atomic = true) {
    outcomes_t outcomes;
    uint32_t n = 1;
    while (run_once({c.op, n, c.persistent, c.then}, outcomes, expect_no_atomic)) ++n;
    print_summary(c, n, outcomes);
  }

  static void print_summary(const fault_case_t &c, uint32_t tried, const outcomes_t &outcomes) {
    std::printf("%-13s %-10s %-14s N=1..%-5u", fault_op_name(c.op), c.persistent ? "persistent" : "once",
                c.then != fault_op_t::none ? (std::string("then ") + fault_op_name(c.then)).c_str() : "", tried);
    if (outcomes.empty()) std::printf(" never called by the pipeline");
    for (const auto &[step, results] : outcomes)
      for (const std::string &r : results) std::printf(" | %s: %s", step.c_str(), r.c_str());
    std::printf("\n");
  }

  content_root_t root;
  test::message_recorder_t log;
};

TEST_F(PipelineFaultTest, EveryFailingCallLeavesTheOldFilesAndTheNextFileWorks) {
  const fault_case_t cases[] = {
      {fault_op_t::open, false, fault_op_t::none},          {fault_op_t::open, true, fault_op_t::none},
      {fault_op_t::read, false, fault_op_t::none},          {fault_op_t::read, true, fault_op_t::none},
      {fault_op_t::write, false, fault_op_t::none},         {fault_op_t::write, true, fault_op_t::none},
      {fault_op_t::short_write, false, fault_op_t::none},   {fault_op_t::short_write, true, fault_op_t::none},
      {fault_op_t::create_folder, false, fault_op_t::none}, {fault_op_t::create_folder, true, fault_op_t::none},
      {fault_op_t::move, false, fault_op_t::none},          {fault_op_t::move, true, fault_op_t::none},
      {fault_op_t::delete_file, false, fault_op_t::none},   {fault_op_t::delete_file, true, fault_op_t::none},
      {fault_op_t::stat_path, true, fault_op_t::none},      {fault_op_t::lock_writer, false, fault_op_t::none},
      {fault_op_t::lock_writer, true, fault_op_t::none},    {fault_op_t::same_file, false, fault_op_t::none},
  };
  for (const fault_case_t &c : cases) fail_at_every_call(c);
}

// The path keeps naming another file than the one locked, as when other
// writers rename over it again and again: the open gives up as on a busy file
// and leaves the buffer it made to whoever holds the name.
TEST_F(PipelineFaultTest, APathThatKeepsMovingIsBusy) {
  fail_at_every_call({fault_op_t::same_file, true, fault_op_t::none}, false);
}

// A buffer file left by a run that died is locked and unlinked by the next
// open of its file; when a step of that fails, the old files stay whole and
// the buffer stays for the run after.
TEST_F(PipelineFaultTest, StaleBuffersAreReplacedOrLeftWithTheOldFiles) {
  root.stale_buffers = true;
  const fault_case_t cases[] = {
      {fault_op_t::unlink_replaced, false, fault_op_t::none}, {fault_op_t::unlink_replaced, true, fault_op_t::none},
      {fault_op_t::lock_writer, false, fault_op_t::none},     {fault_op_t::same_file, false, fault_op_t::none},
      {fault_op_t::same_file, true, fault_op_t::none},
  };
  for (const fault_case_t &c : cases) fail_at_every_call(c, false);
}

// A record that already holds what the run writes is kept and only its time
// made new; when a call on that path fails, the record is replaced as usual.
TEST_F(PipelineFaultTest, RecordAlreadyWrittenIsKeptOrReplacedWhole) {
  root.previous_dependency = new_dependency;
  const fault_case_t cases[] = {
      {fault_op_t::open, false, fault_op_t::none},  {fault_op_t::read, false, fault_op_t::none},
      {fault_op_t::touch, false, fault_op_t::none}, {fault_op_t::touch, true, fault_op_t::none},
      {fault_op_t::write, false, fault_op_t::none}, {fault_op_t::move, false, fault_op_t::none},
  };
  for (const fault_case_t &c : cases) fail_at_every_call(c);
}

// A full disk: writes succeed up to N bytes in all, and the write that crosses
// the limit stops part-way. N runs over the block edges of the target and
// every byte of the dependency file.
TEST_F(PipelineFaultTest, DiskFullAtAnyByteLeavesNoPartialFile) {
  const uint32_t target_bytes = uint32_t(without_cr(tested_source()).size());
  std::vector<uint32_t> limits = {0, 1, 2};
  for (uint32_t edge = 4096; edge < target_bytes; edge += 4096)
    for (uint32_t k : {edge - 1, edge, edge + 1}) limits.push_back(k);
  for (uint32_t k = target_bytes - 1; k <= target_bytes + uint32_t(new_dependency.size()); ++k) limits.push_back(k);
  outcomes_t outcomes;
  for (uint32_t limit : limits) {
    bool fired = run_once({fault_op_t::disk_full, limit, false, fault_op_t::none}, outcomes, true);
    EXPECT_EQ(fired, limit < target_bytes + new_dependency.size()) << limit;
  }
  print_summary({fault_op_t::disk_full, false, fault_op_t::none}, uint32_t(limits.size()), outcomes);
}

// Two faults: a write or the rename fails, and so does the clean-up that
// removes what was written. The old target and record must still be whole;
// the buffer file cannot be removed then, and the next run of the file
// replaces it.
TEST_F(PipelineFaultTest, FailedCleanUpStillKeepsTheOldFiles) {
  const fault_case_t cases[] = {
      {fault_op_t::write, false, fault_op_t::delete_file},
      {fault_op_t::short_write, false, fault_op_t::delete_file},
      {fault_op_t::move, false, fault_op_t::delete_file},
  };
  for (const fault_case_t &c : cases) {
    outcomes_t outcomes;
    uint32_t n = 1;
    while (run_once({c.op, n, c.persistent, c.then}, outcomes, false)) {
      // A buffer file left behind is replaced by the next run of its file.
      rcfs_device_t device(root.base.c_str(), "R");
      EXPECT_TRUE(filter_file(device, "sub/a.txt", text_format_none));
      EXPECT_TRUE(root.atomic_files().empty()) << ::testing::PrintToString(root.atomic_files());
      EXPECT_TRUE(log.take_texts().empty());
      ++n;
    }
    print_summary(c, n, outcomes);
  }
}

// The size of an open file comes from its stat; a file that cannot be
// stat'ed stops the process with a fatal error before anything is written.
TEST(PipelineFaultDeathTest, FailedStatOfTheSourceStopsBeforeAnythingIsWritten) {
  content_root_t root;
  root.reset();
  rcfs_device_t device(root.base.c_str(), "R");
  EXPECT_DEATH(
      {
        console_handler_startup();
        fault_arm({fault_op_t::stat, 1, false, fault_op_t::none});
        filter_file(device, "sub/a.txt", text_format_none);
      },
      "Failed to stat opened file!");
  EXPECT_EQ(read_file(root.target("sub/a.txt")), old_target);
  EXPECT_EQ(read_file(root.dependency("sub/a.txt")), old_dependency);
  EXPECT_TRUE(root.atomic_files().empty());
}

}  // namespace
}  // namespace vantor::test
