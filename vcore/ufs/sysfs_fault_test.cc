// The fault loop over the platform's own file table: the Nth call of one
// operation fails, once or from then on, N = 1, 2, ... until a run no longer
// fires. After each run the target holds the old bytes or the whole new ones,
// a failure is seen by the writer, no buffer is left unless deleting it was
// the fault, and the next write goes through.

#include <gtest/gtest.h>

#include <string>

#include "vcore/ufs/sysfs_atomic_file.h"
#include "vcore/ufs/testing/disk_device_fixture.h"
#include "vcore/ufs/testing/faulty_sysfs_io.h"
#include "vcore/ufs/testing/real_disk.h"

namespace vantor::test {
namespace {

const std::string old_text = "the old contents";
const std::string new_text = "a whole new set of bytes, written in parts";

// Writes the new text atomically in parts; true when the commit went through.
bool write_atomically(sysfs_device_t &device) {
  auto file = device.open("t.bin", open_mode_create_atomic);
  if (!file) return false;
  bool written = true;
  for (size_t at = 0; at < new_text.size() && written; at += 10) {
    size_t step = new_text.size() - at < 10 ? new_text.size() - at : 10;
    written = file->write(new_text.data() + at, uint32_t(step));
  }
  return written ? file->commit() : (file->cancel(), false);
}

class SysfsFaultTest : public ::testing::TestWithParam<fault_plan_t> {
 protected:
  message_recorder_t messages{message_recorder_t::shut_down_system};
  temp_folder_t folder;
  service_scope_t service{&faulty_sysfs_io};
  std::unique_ptr<sysfs_device_t> device = create_sysfs_device(folder.path.c_str());
};

TEST_P(SysfsFaultTest, TheTargetIsOldOrWholeNew) {
  fault_plan_t plan = GetParam();
  for (uint32_t n = plan.op == fault_op_t::disk_full ? 0 : 1;; ++n) {
    SCOPED_TRACE(n);
    ASSERT_LT(n, 200u) << "the fault never stopped firing";
    write_file(folder / "t.bin", old_text);
    plan.nth = n;
    fault_arm(plan);
    bool committed = write_atomically(*device);
    uint32_t fired = fault_fired();
    fault_disarm();
    std::string now = read_file(folder / "t.bin");
    EXPECT_TRUE(now == old_text || now == new_text) << now;
    EXPECT_EQ(committed, now == new_text);
    if (plan.op != fault_op_t::delete_file && plan.then != fault_op_t::delete_file) {
      EXPECT_FALSE(exists(folder / "t.bin.atomic"));
    }
    if (fired == 0) {
      EXPECT_TRUE(committed);
      break;
    }
    // The next writer is not hindered by what the fault left.
    EXPECT_TRUE(write_atomically(*device));
    EXPECT_EQ(read_file(folder / "t.bin"), new_text);
    EXPECT_FALSE(exists(folder / "t.bin.atomic"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, SysfsFaultTest,
    ::testing::Values(fault_plan_t{fault_op_t::open, 1, false}, fault_plan_t{fault_op_t::open, 1, true},
                      fault_plan_t{fault_op_t::write, 1, false}, fault_plan_t{fault_op_t::write, 1, true},
                      fault_plan_t{fault_op_t::short_write, 1, false}, fault_plan_t{fault_op_t::disk_full, 0, false},
                      fault_plan_t{fault_op_t::move, 1, false}, fault_plan_t{fault_op_t::move, 1, true},
                      fault_plan_t{fault_op_t::move, 1, false, fault_op_t::delete_file}),
    [](const ::testing::TestParamInfo<fault_plan_t> &info) {
      std::string name = fault_op_name(info.param.op);
      if (info.param.persistent) name += " persistent";
      if (info.param.then != fault_op_t::none) name += std::string(" then ") + fault_op_name(info.param.then);
      for (char &c : name)
        if (c == ' ') c = '_';
      return name;
    });

}  // namespace
}  // namespace vantor::test
