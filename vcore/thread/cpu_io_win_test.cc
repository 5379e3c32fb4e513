/*
 * Checks the Windows table cpu_io_system against the real machine: the registry speed for a
 * present and an absent processor, the performance counter, pinning and restoring, and the
 * multimedia timer with its caps.
 */
#include <gtest/gtest.h>

#include "vcore/thread/cpu_io.h"

// The Windows table against the real system.

namespace vantor::test {
namespace {

TEST(CpuIoOnWindows, RegistrySpeedOfAProcessorThatExists) {
  uint32_t mhz = 0;
  ASSERT_TRUE(cpu_io_system.read_speed_mhz(0, &mhz));
  EXPECT_GT(mhz, 0u);
}

// No key for the processor: the caller falls back to measuring.
TEST(CpuIoOnWindows, RegistrySpeedOfAMissingProcessorFails) {
  uint32_t mhz = 7;
  // No processor 100000 has a registry key, so the call fails and mhz keeps its 7.
  EXPECT_FALSE(cpu_io_system.read_speed_mhz(100000, &mhz));
  EXPECT_EQ(mhz, 7u);
}

TEST(CpuIoOnWindows, CounterRunsForward) {
  uint64_t frequency = 0, first = 0, second = 0;
  ASSERT_TRUE(cpu_io_system.counter_frequency(&frequency));
  EXPECT_GT(frequency, 0u);
  ASSERT_TRUE(cpu_io_system.counter(&first));
  ASSERT_TRUE(cpu_io_system.counter(&second));
  // Two quick reads may give equal values, hence only not-smaller.
  EXPECT_GE(second, first);
}

TEST(CpuIoOnWindows, PinningToTheFirstProcessorAndRestoring) {
  // Assumes processor 0 is in the process mask.
  EXPECT_NE(cpu_io_system.affinity_mask() & 1u, 0u);
  EXPECT_TRUE(cpu_io_system.pin_to_processor(0));
  cpu_io_system.restore_affinity();
  // 40 is at or above 32 and is refused before any system call.
  EXPECT_FALSE(cpu_io_system.pin_to_processor(40));
}

TEST(CpuIoOnWindows, MultimediaTimerIsFound) {
  ASSERT_TRUE(cpu_io_system.ms_timer_available());
  uint32_t period_min = 0, period_max = 0;
  ASSERT_TRUE(cpu_io_system.ms_timer_caps(&period_min, &period_max));
  EXPECT_LE(period_min, period_max);
}

}  // namespace
}  // namespace vantor::test
