#pragma once

#include <cstdint>

namespace vantor {

// Kinds of the performance counter, named in the first source's report.
constexpr uint32_t time_source_kind_unknown = 0;
constexpr uint32_t time_source_kind_pit = 1;
constexpr uint32_t time_source_kind_rtc = 2;
constexpr uint32_t time_source_kind_acpi = 3;
constexpr uint32_t time_source_kind_tsc = 4;
constexpr uint32_t time_source_kind_tsc_invariant = 5;
constexpr uint32_t time_source_kind_hpet = 6;

const char *time_source_kind_name(uint32_t kind);

// One candidate clock. `sample` answers the microseconds since the previous
// sample (0 when the clock did not move forward) and never runs backwards.
struct time_source_t {
  bool (*init)(time_source_t &source);
  void (*shutdown)(time_source_t &source);
  uint64_t (*sample)(time_source_t &source);
  void (*report)(time_source_t &source);
  uint64_t last = 0;       // the last raw reading
  uint64_t frequency = 0;  // counter sources: ticks per second
  uint64_t remainder = 0;  // counter sources: what the last conversion left, in ticks x 1000000
  uint32_t kind = time_source_kind_unknown;
  uint32_t period = 0;  // millisecond timer: the period asked for
};

// The candidates in the order they are tried: the performance counter with
// its kind, the millisecond timer, the tick count, the system time, and the
// plain performance counter.
constexpr uint32_t time_source_count = 5;
extern time_source_t time_sources[time_source_count];

// The process clock chosen at start-up, or null.
extern time_source_t *process_time_source;

// Chooses the first candidate whose init succeeds and initialises it once more.
time_source_t *select_time_source();
// Microseconds since the process clock was last sampled.
uint64_t clock_sample();
// Calls the chosen source's shutdown and forgets it.
void time_source_shutdown();

}  // namespace vantor
