// The Linux pump runs on the processor of its latest requester.

#include <gtest/gtest.h>
#include <sched.h>

#include <string>

#include "vcore/ufs/io_pump.h"
#include "vcore/ufs/testing/real_disk.h"

namespace vantor::test {
namespace {

// The pump moves to the requester's processor, and along when it moves.
TEST(IoPumpPosix, PumpFollowsTheRequestersProcessor) {
  temp_folder_t folder;
  service_scope_t service;
  write_file(folder / "data.bin", "0123");
  sysfs_handle_t *file = sysfs_io->open((folder / "data.bin").c_str(), open_mode_read_only, nullptr);
  ASSERT_NE(file, nullptr);
  bool inline_before = io_pump_allow_inline(false);
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int visited = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && visited < 2; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    char buffer[4];
    EXPECT_TRUE(sysfs_io->wait(sysfs_io->read(file, buffer, 4, 0)));
    EXPECT_EQ(io_pump_processor(), cpu);
    ++visited;
  }
  sched_setaffinity(0, sizeof allowed, &allowed);
  io_pump_allow_inline(inline_before);
  sysfs_io->close(file);
}

}  // namespace
}  // namespace vantor::test
