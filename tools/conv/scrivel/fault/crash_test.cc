// The crash loop: the filter pipeline runs in a child process that dies
// (_exit) at the Nth call of the file service, before or right after the call,
// N = 1, 2, ... until a child finishes. After every death the target is the
// old file or the whole new one, the record is absent, old or new but never
// cut, and the next run finishes the job and leaves no ".atomic" file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/conv/scrivel/e2e/staged_process.h"
#include "tools/conv/scrivel/fault/fault_content_root.h"
#include "tools/conv/scrivel/filter_file.h"
#include "vcore/log/message.h"
#include "vcore/ufs/rcfs_device.h"
#include "vcore/ufs/testing/faulty_sysfs_io.h"

namespace vantor::test {
namespace {

const char *const child_switch = "--crash-child";

// In the child: runs `path` through the pipeline with the process set-up of
// the tool, the content root being the working folder; answers 0 when the
// pipeline answered true, 1 when false. The plan may end the process first
// (crash_exit_code).
int child_main(int op, uint32_t nth, const char *path) {
  std::u8string base = fs::current_path().generic_u8string();
  start_services_over_faults();
  bool ok;
  {
    rcfs_device_t device(reinterpret_cast<const char *>(base.c_str()), "R");
    fault_arm({fault_op_t(op), nth, false, fault_op_t::none});
    ok = filter_file(device, path, text_format_none);
    fault_disarm();
  }
  process_shutdown();
  return ok ? 0 : 1;
}

// Runs `path` through the pipeline in a fresh process of this program: 0 when
// the pipeline answered true, 1 when false, and crash_exit_code when the plan
// killed the child.
int run_in_child(const content_root_t &root, const fault_plan_t &plan, const char *path) {
  launch_t launch;
  launch.binary = own_program();
  launch.arguments = {child_switch, std::to_string(int(plan.op)), std::to_string(plan.nth), path};
  launch.working_folder = root.base;
  return finish_process(start_process(launch));
}

// Kills the child at call N = 1, 2, ... of plan `op` until one finishes, with
// `previous` as the record before each run.
void crash_at_every_call(fault_op_t op, const std::string &previous, bool stale_buffers = false) {
  const std::string new_target = without_cr(tested_source());
  content_root_t root;
  root.previous_dependency = previous;
  root.stale_buffers = stale_buffers;
  uint32_t n = 1, target_new = 0, record_absent = 0, buffers_left = 0;
  for (;; ++n) {
    SCOPED_TRACE(testing::Message() << fault_op_name(op) << " call " << n);
    root.reset();
    int code = run_in_child(root, {op, n, false, fault_op_t::none}, "sub/a.txt");
    std::string target = read_file(root.target("sub/a.txt"));
    bool record_exists = fs::exists(root.dependency("sub/a.txt"));
    std::string record = record_exists ? read_file(root.dependency("sub/a.txt")) : "";
    if (code == 0) {
      EXPECT_EQ(target, new_target);
      EXPECT_EQ(record, new_dependency);
      EXPECT_TRUE(root.atomic_files().empty());
      break;
    }
    ASSERT_EQ(code, crash_exit_code);
    EXPECT_TRUE(target == old_target || target == new_target) << "cut target of " << target.size() << " bytes";
    EXPECT_TRUE(!record_exists || record == previous || record == new_dependency)
        << "cut record " << testing::PrintToString(record);
    target_new += target == new_target;
    record_absent += !record_exists;
    buffers_left += !root.atomic_files().empty();

    EXPECT_EQ(run_in_child(root, {}, "sub/a.txt"), 0);
    EXPECT_EQ(read_file(root.target("sub/a.txt")), new_target);
    EXPECT_EQ(read_file(root.dependency("sub/a.txt")), new_dependency);
    EXPECT_TRUE(root.atomic_files().empty()) << testing::PrintToString(root.atomic_files());
    ASSERT_LT(n, 10000u) << "the pipeline never finishes";
  }
  std::printf("%-13s %-13s N=1..%-4u deaths with the target new: %u, record absent: %u, buffer left: %u\n",
              stale_buffers                ? "stale buffers"
              : previous == new_dependency ? "same record"
                                           : "older record",
              fault_op_name(op), n, target_new, record_absent, buffers_left);
}

TEST(CrashLoop, DeathAtAnyCallLeavesOldOrWholeFilesAndTheNextRunFinishes) {
  for (fault_op_t op : {fault_op_t::crash, fault_op_t::crash_after}) crash_at_every_call(op, old_dependency);
}

// A record that already says what the run writes is kept, and only its time
// is made new: a death on that path must not cut or lose it either.
TEST(CrashLoop, DeathAtAnyCallKeepsARecordAlreadyWritten) {
  for (fault_op_t op : {fault_op_t::crash, fault_op_t::crash_after}) crash_at_every_call(op, new_dependency);
}

// Buffers a dead run left are locked and unlinked by the next open: a death
// at any of those steps too.
TEST(CrashLoop, DeathWhileReplacingStaleBuffers) {
  for (fault_op_t op : {fault_op_t::crash, fault_op_t::crash_after}) crash_at_every_call(op, old_dependency, true);
}

}  // namespace
}  // namespace vantor::test

// The same program is the loop and, started with child_switch, its child.
int main(int argc, char **argv) {
  if (argc == 5 && std::strcmp(argv[1], vantor::test::child_switch) == 0)
    return vantor::test::child_main(std::atoi(argv[2]), uint32_t(std::strtoul(argv[3], nullptr, 10)), argv[4]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
