/*
 * Drives select_time_source and single sources through fake_cpu_io_t, with the processor list set
 * by set_cpus. It checks which source is chosen, the report it logs, the period begun and ended,
 * and the microseconds that samples answer. Tests that select a source shut it down afterwards, so
 * process_time_source and a begun period do not carry into the next test.
 */
#include "vcore/thread/time_source.h"

#include <gtest/gtest.h>

#include <string>

#include "vcore/log/testing/message_recorder.h"
#include "vcore/thread/cpu.h"
#include "vcore/thread/testing/fake_cpu_io.h"

namespace vantor::test {
namespace {

// Replaces the global cpus list with count processors of one speed, which the first source
// compares with the counter frequency.
void set_cpus(uint32_t count, uint32_t speed_khz) {
  cpus.clear();
  for (uint32_t i = 0; i < count; ++i) cpus.append_new()->speed = speed_khz;
}

struct selection_case_t {
  const char *what;
  uint64_t frequency;
  uint32_t processors;
  uint32_t speed_khz;
  uint32_t source;  // index into time_sources
  const char *report;
};

class SelectionTest : public ::testing::TestWithParam<selection_case_t> {};

TEST_P(SelectionTest, FirstSourceThatStartsIsChosen) {
  const selection_case_t &c = GetParam();
  test::message_recorder_t messages{test::message_recorder_t::shut_down_system};
  fake_cpu_io_t io;
  io.frequency = c.frequency;
  set_cpus(c.processors, c.speed_khz);
  ASSERT_EQ(select_time_source(), &time_sources[c.source]) << c.what;
  process_time_source->report(*process_time_source);
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_EQ(messages.texts()[0], c.report) << c.what;
  // Ends a begun millisecond period and clears process_time_source before the next case.
  time_source_shutdown();
}

// With speed 2900000, which is 2900000000 after x1000, 2920000000 is within 1% and so TSC. 2832031
// is that value divided by 1024, so TSC invariant. 14318180 matches neither and is at least
// 10000000, so HPET. A plain TSC on two processors, a 3000000 counter of unknown speed and a zero
// frequency all fall to the millisecond timer.
INSTANTIATE_TEST_SUITE_P(
    Frequencies, SelectionTest,
    ::testing::Values(
        selection_case_t{"PIT", 1193182, 2, 2900000, 0, "[sys] using QPC / PIT 8254 timer, frequency 1193182Hz"},
        selection_case_t{"ACPI", 3579545, 2, 2900000, 0,
                         "[sys] using QPC / ACPI (PM Clock) timer, frequency 3579545Hz"},
        selection_case_t{"TSC on one processor", 2900000000, 1, 2900000, 0,
                         "[sys] using QPC / TSC timer, frequency 2900000000Hz"},
        selection_case_t{"TSC within 1%", 2920000000, 1, 2900000, 0,
                         "[sys] using QPC / TSC timer, frequency 2920000000Hz"},
        selection_case_t{"TSC on two processors is refused", 2900000000, 2, 2900000, 1, "[sys] using TGT timer"},
        selection_case_t{"invariant TSC", 2832031, 2, 2900000, 0,
                         "[sys] using QPC / TSC invariant timer, frequency 2832031Hz"},
        selection_case_t{"slow counter, speed unknown", 3000000, 1, cpu_speed_unknown, 1, "[sys] using TGT timer"},
        selection_case_t{"fast counter, speed unknown", 1000000000, 2, cpu_speed_unknown, 0,
                         "[sys] using QPC / HPET timer, frequency 1000000000Hz"},
        selection_case_t{"fast counter, other speed", 14318180, 2, 2900000, 0,
                         "[sys] using QPC / HPET timer, frequency 14318180Hz"},
        selection_case_t{"no frequency", 0, 1, 2900000, 1, "[sys] using TGT timer"}));

// With the frequency and the millisecond timer refused, the tick count at index 2 is chosen.
// Failing only the caps query gives the same result.
TEST(TimeSource, LaterSourcesWhenEarlierOnesFail) {
  test::message_recorder_t messages{test::message_recorder_t::shut_down_system};
  fake_cpu_io_t io;
  io.frequency_ok = false;
  io.ms_available = false;
  EXPECT_EQ(select_time_source(), &time_sources[2]);
  io.ms_available = true;
  io.ms_caps_ok = false;
  EXPECT_EQ(select_time_source(), &time_sources[2]);
  process_time_source->report(*process_time_source);
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"[sys] using GTC timer"});
}

TEST(TimeSource, PureCounterReportsItsFrequency) {
  test::message_recorder_t messages{test::message_recorder_t::shut_down_system};
  fake_cpu_io_t io;
  io.frequency = 5000000;
  ASSERT_TRUE(time_sources[4].init(time_sources[4]));
  time_sources[4].report(time_sources[4]);
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"[sys] using pure QPC, frequency 5000000Hz"});
  io.counter_ok = false;
  EXPECT_FALSE(time_sources[4].init(time_sources[4]));
}

// Ten ticks pass, but with frequency 0 the sample answers 0.
TEST(TimeSource, PureCounterWithoutFrequencyNeverDividesByZero) {
  fake_cpu_io_t io;
  io.frequency_ok = false;
  io.counter_step = 10;
  ASSERT_TRUE(time_sources[4].init(time_sources[4]));
  EXPECT_EQ(time_sources[4].sample(time_sources[4]), 0u);
}

struct period_case_t {
  uint32_t min, max, period;
};

class MsTimerPeriodTest : public ::testing::TestWithParam<period_case_t> {};

TEST_P(MsTimerPeriodTest, PeriodRuleAndEndPeriodAtShutdown) {
  fake_cpu_io_t io;
  io.frequency_ok = false;  // the counter sources refuse
  io.ms_min = GetParam().min;
  io.ms_max = GetParam().max;
  // The counter sources are refused, so the millisecond timer's init runs, and the last period it
  // began is checked.
  ASSERT_EQ(select_time_source(), &time_sources[1]);
  ASSERT_FALSE(io.begun.empty());
  EXPECT_EQ(io.begun.back(), GetParam().period);
  time_source_shutdown();
  EXPECT_EQ(io.ended, std::vector<uint32_t>{GetParam().period});
  EXPECT_EQ(process_time_source, nullptr);
}

// A minimum above 1 is used as it is. Otherwise the period is 1, unless the maximum is below 1, so
// 0..0 asks for 0.
INSTANTIATE_TEST_SUITE_P(Caps, MsTimerPeriodTest,
                         ::testing::Values(period_case_t{1, 1000000, 1}, period_case_t{4, 1000000, 4},
                                           period_case_t{0, 1000000, 1}, period_case_t{0, 0, 0}));

// An unknown speed and 1 GHz take the HPET branch of the first source. 5000 ticks at 1 GHz are 5
// microseconds, and an unchanged counter then gives 0.
TEST(TimeSource, TwoSamplesWithoutTimePassingGiveZero) {
  fake_cpu_io_t io;
  io.frequency = 1000000000;
  set_cpus(1, cpu_speed_unknown);
  ASSERT_EQ(select_time_source(), &time_sources[0]);
  io.counter_value += 5000;
  EXPECT_EQ(clock_sample(), 5u);
  EXPECT_EQ(clock_sample(), 0u);
  time_source_shutdown();
}

TEST(TimeSource, CounterRemainderCarriesOver) {
  fake_cpu_io_t io;
  io.frequency = 3000000;  // three ticks per microsecond would lose a third each call
  io.frequency_ok = true;
  time_source_t &source = time_sources[4];
  ASSERT_TRUE(source.init(source));
  uint64_t total = 0;
  for (int i = 0; i < 3000; ++i) {
    io.counter_value += 1;
    total += source.sample(source);
  }
  // 3000 single ticks at 3 ticks per microsecond total exactly 1000 only because the remainder
  // carries from one sample to the next.
  EXPECT_EQ(total, 1000u);
}

TEST(TimeSource, ClockNeverRunsBackwards) {
  fake_cpu_io_t io;
  time_source_t &ticks = time_sources[2];
  io.ticks = 100;
  ASSERT_TRUE(ticks.init(ticks));
  io.ticks = 90;
  EXPECT_EQ(ticks.sample(ticks), 0u);
  io.ticks = 101;
  EXPECT_EQ(ticks.sample(ticks), 1000u);  // measured from 100, the last good reading

  time_source_t &system_time = time_sources[3];
  io.system_time_value = 1000;
  ASSERT_TRUE(system_time.init(system_time));
  io.system_time_value = 1250;
  // (1250 - 1000) / 10 = 25 microseconds.
  EXPECT_EQ(system_time.sample(system_time), 25u);
}

TEST(TimeSource, LongGapBetweenSamplesDoesNotOverflow) {
  fake_cpu_io_t io;
  io.frequency = 1000000000;
  time_source_t &source = time_sources[4];
  ASSERT_TRUE(source.init(source));
  io.counter_value += 86400ull * 1000000000;  // a day of nanoseconds
  // 8.64e13 ticks times 1000000 is 8.64e19, above the roughly 1.8e19 that 64 bits hold, so the
  // product must be formed in 128 bits.
  EXPECT_EQ(source.sample(source), 86400ull * 1000000);
}

TEST(TimeSource, SystemClockRuns) {
  select_time_source();
  ASSERT_NE(process_time_source, nullptr);
  uint64_t total = 0;
  // Samples up to a million times until the chosen clock reports time passing, so a coarse clock
  // has time to tick.
  for (int i = 0; i < 1000000 && total == 0; ++i) total += clock_sample();
  EXPECT_GT(total, 0u);
  time_source_shutdown();
}

}  // namespace
}  // namespace vantor::test
