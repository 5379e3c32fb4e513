/*
 * Tests the CPU speed code with fake_cpu_io_t and a message recorder: each test sets the fake's
 * recorded speeds, processor mask or counter rates, runs read_cpu_speed, estimate_cpu_speed or
 * detect_cpus, and checks the resulting kHz values, the pins and restores the fake saw, and the
 * exact messages. One test runs detection on the real machine; the rest cover cpuinfo parsing and
 * kHz-to-MHz rounding.
 */
#include "vcore/thread/cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/thread/cpu_io.h"
#include "vcore/thread/testing/fake_cpu_io.h"

namespace vantor::test {
namespace {

struct speed_case_t {
  uint32_t mhz;
  uint32_t khz;
  const char *warning;  // null: none
};

class ReadCpuSpeedTest : public ::testing::TestWithParam<speed_case_t> {};

// Reported MHz is accepted from 1000 up to 29999 and returned times 1000 in kHz, e.g. 2900 gives
// 2900000; anything else is unknown with one warning.
TEST_P(ReadCpuSpeedTest, RangeRule) {
  const speed_case_t &c = GetParam();
  test::message_recorder_t messages{test::message_recorder_t::shut_down_system};
  fake_cpu_io_t io;
  // Only processor 0 gets a recorded speed.
  io.speed_mhz[0] = c.mhz;
  EXPECT_EQ(read_cpu_speed(0), c.khz);
  auto seen = messages.taken();
  if (c.warning == nullptr) {
    EXPECT_TRUE(seen.empty());
  } else {
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, c.warning);
    EXPECT_EQ(seen[0].level, msg_level_warning);
  }
}

// The boundary cases: 999 is refused though it prints as 1.0GHz, and both 30000 and 30001 are
// refused and print as 30.0GHz.
INSTANTIATE_TEST_SUITE_P(
    Speeds, ReadCpuSpeedTest,
    ::testing::Values(
        speed_case_t{2900, 2900000, nullptr}, speed_case_t{1000, 1000000, nullptr},
        speed_case_t{29999, 29999000, nullptr},
        // In single precision 30000 x 0.001 is a little above 30.
        speed_case_t{30000, cpu_speed_unknown,
                     "[cpu] The OS reported CPU speed 30.0GHz is off the expected range (1.0GHz - 30.0GHz)"},
        speed_case_t{500, cpu_speed_unknown,
                     "[cpu] The OS reported CPU speed 0.5GHz is off the expected range (1.0GHz - 30.0GHz)"},
        speed_case_t{999, cpu_speed_unknown,
                     "[cpu] The OS reported CPU speed 1.0GHz is off the expected range (1.0GHz - 30.0GHz)"},
        speed_case_t{30001, cpu_speed_unknown,
                     "[cpu] The OS reported CPU speed 30.0GHz is off the expected range (1.0GHz - 30.0GHz)"},
        speed_case_t{0, cpu_speed_unknown,
                     "[cpu] The OS reported CPU speed 0.0GHz is off the expected range (1.0GHz - 30.0GHz)"}));

TEST(ReadCpuSpeed, NothingRecordedIsUnknownWithoutMessage) {
  test::message_recorder_t messages{test::message_recorder_t::shut_down_system};
  fake_cpu_io_t io;
  // Processor 3 has no recorded speed: unknown, and unlike a recorded 0 MHz, no warning.
  EXPECT_EQ(read_cpu_speed(3), cpu_speed_unknown);
  EXPECT_TRUE(messages.taken().empty());
}

// One counter tick is one microsecond; the stamp counter runs 3000 ticks per
// microsecond (3 GHz) except where the test slows it down.
void three_gigahertz(fake_cpu_io_t &io) {
  // 1000000 counter ticks per second make a tick one microsecond, and the counter advances one per
  // read; stamp_rate maps a counter value to the stamp ticks per counter tick from there on.
  io.frequency = 1000000;
  io.counter_step = 1;
  io.stamp_rate = {{0, 3000}};
}

TEST(EstimateCpuSpeed, MeasuresStampTicksPerMicrosecond) {
  fake_cpu_io_t io;
  three_gigahertz(io);
  // 3000 stamp ticks per microsecond is 3000 MHz, returned as 3000000 kHz.
  EXPECT_EQ(estimate_cpu_speed(), 3000000u);
}

TEST(EstimateCpuSpeed, PassesBelowEightyPercentOfTheBestAreLeftOut) {
  fake_cpu_io_t io;
  three_gigahertz(io);
  // The edge search ends at counter 1; the second pass runs from 20001 to
  // 40001 and sees only 1 GHz.
  io.stamp_rate = {{0, 3000}, {20001, 1000}, {40001, 3000}};
  // 1 GHz is below 0.8 times 3 GHz, 2.4 GHz, so that pass is dropped and the others, all at 3 GHz,
  // give 3000000.
  EXPECT_EQ(estimate_cpu_speed(), 3000000u);
}

TEST(EstimateCpuSpeed, MeanOfThePassesAboveTheThreshold) {
  fake_cpu_io_t io;
  three_gigahertz(io);
  // Pass 2 at 2.7 GHz stays above 0.8 x 3 GHz and counts.
  io.stamp_rate = {{0, 3000}, {20001, 2700}, {40001, 3000}};
  // 2.7 GHz is at least 2.4 GHz and is kept; the expected mean of seven passes is 20700000 / 7,
  // which truncates to 2957142.
  EXPECT_EQ(estimate_cpu_speed(), (6 * 3000000u + 2700000u) / 7);
}

TEST(EstimateCpuSpeed, ValuesBeyond32BitsCountAs1337) {
  fake_cpu_io_t io;
  three_gigahertz(io);
  io.stamp_rate = {{0, 5000000000ull}};
  // 5000000000 ticks per microsecond gives a kHz value that does not fit 32 bits, so the fixed
  // 1337 comes back.
  EXPECT_EQ(estimate_cpu_speed(), 1337u);
}

TEST(EstimateCpuSpeed, FailsWithoutCounterFrequencyOrStampCounter) {
  {
    fake_cpu_io_t io;
    three_gigahertz(io);
    // Without the counter frequency no rate can be formed.
    io.frequency_ok = false;
    EXPECT_EQ(estimate_cpu_speed(), cpu_speed_unknown);
  }
  {
    fake_cpu_io_t io;
    three_gigahertz(io);
    io.has_stamp = false;
    EXPECT_EQ(estimate_cpu_speed(), cpu_speed_unknown);
  }
}

TEST(EstimateCpuSpeed, StampCounterThatNeverMovesIsUnknown) {
  fake_cpu_io_t io;
  three_gigahertz(io);
  // A stamp counter that never advances yields unknown, not zero.
  io.stamp_rate = {{0, 0}};
  EXPECT_EQ(estimate_cpu_speed(), cpu_speed_unknown);
}

TEST(DetectCpus, RecordedSpeedsNeedNoPin) {
  test::message_recorder_t messages{test::message_recorder_t::shut_down_system};
  fake_cpu_io_t io;
  io.processors = 3;
  io.mask = 0b101;  // processor 1 is not ours
  io.speed_mhz = {{0, 2900}, {2, 3100}};
  // Both processors in the mask have recorded speeds, and processor 1 outside the mask gets 0, so
  // nothing is measured or pinned.
  detect_cpus();
  ASSERT_EQ(cpus.count, 3u);
  EXPECT_TRUE(io.pinned.empty());
  EXPECT_EQ(io.restored, 0);
  EXPECT_EQ(cpus[0].speed, 2900000u);
  EXPECT_EQ(cpus[1].speed, 0u);
  EXPECT_EQ(cpus[2].speed, 3100000u);
  EXPECT_EQ(cpus[2].index, 2u);
  // The vendor and feature bits of processor 2 match those of processor 0.
  EXPECT_STREQ(cpus[2].vendor, cpus[0].vendor);
  EXPECT_EQ(cpus[2].features, cpus[0].features);
  EXPECT_TRUE(messages.taken().empty());
}

TEST(DetectCpus, PinsOnlyWhereItMeasuresAndRestores) {
  test::message_recorder_t messages{test::message_recorder_t::shut_down_system};
  fake_cpu_io_t io;
  three_gigahertz(io);
  io.processors = 3;
  io.mask = 0b111;
  io.speed_mhz = {{0, 2900}, {2, 3100}};
  detect_cpus();
  // Only processor 1, in the mask but without a recorded speed, is pinned and measured, and the
  // affinity is restored once.
  EXPECT_EQ(io.pinned, (std::vector<uint32_t>{1}));
  EXPECT_EQ(io.restored, 1);
  EXPECT_EQ(cpus[0].speed, 2900000u);
  EXPECT_EQ(cpus[1].speed, 3000000u);
  EXPECT_EQ(cpus[2].speed, 3100000u);
  EXPECT_EQ(messages.texts(), (std::vector<std::string>{"[cpu] Using estimated CPU speed (3.0GHz)"}));
}

TEST(DetectCpus, OneProcessorIsNotPinned) {
  fake_cpu_io_t io;
  // A single processor with a recorded speed is neither pinned nor restored.
  io.speed_mhz = {{0, 2900}};
  detect_cpus();
  ASSERT_EQ(cpus.count, 1u);
  EXPECT_TRUE(io.pinned.empty());
  EXPECT_EQ(io.restored, 0);
}

TEST(DetectCpus, ImplausibleSpeedIsMeasuredWithBothWarnings) {
  test::message_recorder_t messages{test::message_recorder_t::shut_down_system};
  fake_cpu_io_t io;
  three_gigahertz(io);
  io.speed_mhz = {{0, 500}};
  detect_cpus();
  EXPECT_EQ(cpus[0].speed, 3000000u);
  // The range warning for the recorded 500 MHz comes first, then the note on the measured 3 GHz.
  EXPECT_EQ(messages.texts(), (std::vector<std::string>{
                                  "[cpu] The OS reported CPU speed 0.5GHz is off the expected range (1.0GHz - 30.0GHz)",
                                  "[cpu] Using estimated CPU speed (3.0GHz)"}));
}

TEST(DetectCpus, ThisMachine) {
  detect_cpus();
  ASSERT_GE(cpus.count, 1u);
  const char *vendor = cpus[0].vendor;
  EXPECT_TRUE(std::strcmp(vendor, "GenuineIntel") == 0 || std::strcmp(vendor, "AuthenticAMD") == 0 ||
              std::strcmp(vendor, "Unknown") == 0)
      << vendor;
  EXPECT_NE(cpus[0].speed, 0u);
#if defined(__x86_64__)
  // Every x86-64 processor has these.
  EXPECT_EQ(cpus[0].features & (cpu_feature_cmov | cpu_feature_tsc | cpu_feature_sse | cpu_feature_sse2),
            cpu_feature_cmov | cpu_feature_tsc | cpu_feature_sse | cpu_feature_sse2);
#endif
  // Empties the shared cpus so other tests start from nothing.
  cpus.clear();
}

struct cpuinfo_case_t {
  uint32_t index;
  bool found;
  uint32_t mhz;
};

class CpuinfoTest : public ::testing::TestWithParam<cpuinfo_case_t> {};

TEST_P(CpuinfoTest, FindsTheProcessorsLine) {
  const char *text = "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu MHz\t\t: 2599.998\n\n"
                     "processor\t: 1\ncpu MHz\t\t: 3400.4\n\n"
                     "processor\t: 2\nmodel name\t: x\n";
  uint32_t mhz = 0;
  // Processor 0's 2599.998 rounds to 2600 and processor 1's 3400.4 to 3400; processor 2 has no MHz
  // line and 7 no block, so both fail.
  EXPECT_EQ(parse_cpuinfo_mhz(text, GetParam().index, &mhz), GetParam().found);
  if (GetParam().found) {
    EXPECT_EQ(mhz, GetParam().mhz);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, CpuinfoTest,
                         ::testing::Values(cpuinfo_case_t{0, true, 2600}, cpuinfo_case_t{1, true, 3400},
                                           cpuinfo_case_t{2, false, 0}, cpuinfo_case_t{7, false, 0}));

TEST(KhzToMhz, RoundsToNearest) {
  // 2899999 kHz is 2899.999 MHz and rounds up; 2900499 is 2900.499 and rounds down.
  EXPECT_EQ(khz_to_mhz(2899999), 2900u);
  EXPECT_EQ(khz_to_mhz(2900000), 2900u);
  EXPECT_EQ(khz_to_mhz(2900499), 2900u);
}

}  // namespace
}  // namespace vantor::test
