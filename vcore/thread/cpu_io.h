#pragma once

#include <cstdint>

namespace vantor {

// Every call that processor detection and the time sources make to the system,
// in one table so that a test can hand in the system's values by swapping an
// entry (restore it afterwards from `cpu_io_system`).
struct cpu_io_t {
  // Processors of the machine, at least 1.
  uint32_t (*processor_count)();
  // The first 32 processors this thread may run on, one bit each.
  uint32_t (*affinity_mask)();
  // Pins this thread to one processor and yields so that it moves there; the
  // first pin remembers the mask to restore.
  bool (*pin_to_processor)(uint32_t index);
  void (*restore_affinity)();
  // The speed the kernel records for a processor, in MHz.
  bool (*read_speed_mhz)(uint32_t index, uint32_t *mhz);
  // The performance counter and its frequency in Hz.
  bool (*counter_frequency)(uint64_t *frequency);
  bool (*counter)(uint64_t *value);
  // The processor's time-stamp counter; false where there is none.
  bool (*time_stamp)(uint64_t *value);
  // The millisecond timer with a settable period.
  bool (*ms_timer_available)();
  bool (*ms_timer_caps)(uint32_t *period_min, uint32_t *period_max);
  uint64_t (*ms_timer_time)();
  void (*ms_timer_begin_period)(uint32_t period);
  void (*ms_timer_end_period)(uint32_t period);
  // Milliseconds since boot.
  uint64_t (*tick_count)();
  // Wall-clock time in 100-ns units since 1601-01-01.
  uint64_t (*system_time)();
};

extern cpu_io_t cpu_io;
extern const cpu_io_t cpu_io_system;

// Rounds a kHz figure from the kernel to whole MHz.
uint32_t khz_to_mhz(uint64_t khz);
// The MHz of processor `index` in /proc/cpuinfo text, or false.
bool parse_cpuinfo_mhz(const char *text, uint32_t index, uint32_t *mhz);

}  // namespace vantor
