/*
 * Chooses a process clock from five candidate sources and turns its raw readings into elapsed
 * microseconds. Each table row bundles init, shutdown, sample and report functions over shared
 * time_source_t fields. select_time_source keeps the first row whose init succeeds in
 * process_time_source, which clock_sample reads and time_source_shutdown releases. Every sample
 * passes through advance, so a reading that is not newer gives 0.
 */
#include "vcore/thread/time_source.h"

#include <cinttypes>

#include "vcore/log/message.h"
#include "vcore/thread/cpu.h"
#include "vcore/thread/cpu_io.h"

namespace vantor {

// Set by select_time_source and cleared by time_source_shutdown; clock_sample answers 0 while it
// is null.
time_source_t *process_time_source = nullptr;

namespace {

uint64_t distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

// Uses the listed processors, asking cpu_io only when the list is empty.
uint32_t processor_count() { return cpus.count != 0 ? cpus.count : cpu_io.processor_count(); }

// Time never runs backwards: a reading that is not newer answers 0 and the
// last reading stays.
uint64_t advance(time_source_t &source, uint64_t now) {
  if (now <= source.last) return 0;
  uint64_t elapsed = now - source.last;
  source.last = now;
  return elapsed;
}

// A zero frequency answers 0 before advance, so last is not moved. At 3000000 Hz with one tick per
// call, scaled runs 1000000, 2000000 and then 3000000. That gives 0, 0 and 1 and leaves remainder
// 0, so no fraction is lost.
uint64_t sample_counter(time_source_t &source) {
  uint64_t now = 0;
  if (source.frequency == 0 || !cpu_io.counter(&now)) return 0;
  uint64_t ticks = advance(source, now);
  if (ticks == 0) return 0;
  // 128 bits: a 1 GHz counter times 10^6 leaves 64 bits after five hours.
  unsigned __int128 scaled = (unsigned __int128)ticks * 1000000u + source.remainder;
  source.remainder = uint64_t(scaled % source.frequency);
  return uint64_t(scaled / source.frequency);
}

void shutdown_nothing(time_source_t &) {}

bool init_counter_with_kind(time_source_t &source) {
  uint64_t f = 0;
  // Set first so that a refused counter reports the unknown kind.
  source.kind = time_source_kind_unknown;
  if (!cpu_io.counter_frequency(&f) || f == 0) return false;
  if (f == 1193182) {
    source.kind = time_source_kind_pit;
  } else if (f == 3579545) {
    source.kind = time_source_kind_acpi;
  } else {
    bool known = false;
    if (cpus.count != 0 && cpus[0].speed != cpu_speed_unknown) {
      // Widened before the multiply, because 2900000 x 1000 does not fit 32 bits. Within 1% counts
      // as a match: 2920000000 differs from 2900000000 by 20000000, which is under 29000000.
      uint64_t h = uint64_t(cpus[0].speed) * 1000;
      if (distance(f, h) < h / 100) {
        source.kind = time_source_kind_tsc;
        known = true;
        // A plain time-stamp counter drifts between processors.
        if (processor_count() > 1) return false;
      } else if (distance(f, h / 1024) < (h / 1024) / 100) {
        // A counter within 1% of the speed divided by 1024 (2832031 for 2900000000) is the
        // invariant kind and is accepted on any number of processors.
        source.kind = time_source_kind_tsc_invariant;
        known = true;
      }
    }
    if (!known) {
      // When neither speed rule matched, a counter below 10000000 is refused and any faster one is
      // taken as HPET.
      if (f < 10000000) return false;
      source.kind = time_source_kind_hpet;
    }
  }
  uint64_t now = 0;
  if (!cpu_io.counter(&now)) return false;
  source.frequency = f;
  source.remainder = 0;
  source.last = now;
  return true;
}

// "QPC" in the report texts stands for the performance counter.
void report_counter_with_kind(time_source_t &source) {
  msg_info("[sys] using QPC / %s timer, frequency %" PRIu64 "Hz", time_source_kind_name(source.kind), source.frequency);
}

bool init_ms_timer(time_source_t &source) {
  uint32_t period_min = 0, period_max = 0;
  if (!cpu_io.ms_timer_available() || !cpu_io.ms_timer_caps(&period_min, &period_max)) return false;
  // Example: caps 4..1000000 ask for 4; 1..1000000 and 0..1000000 ask for 1; 0..0 asks for 0.
  // Shutdown ends the same period.
  source.period = period_min > 1 ? period_min : (period_max < 1 ? period_max : 1u);
  cpu_io.ms_timer_begin_period(source.period);
  source.last = cpu_io.ms_timer_time() * 1000;
  return true;
}

void shutdown_ms_timer(time_source_t &source) { cpu_io.ms_timer_end_period(source.period); }

uint64_t sample_ms_timer(time_source_t &source) { return advance(source, cpu_io.ms_timer_time() * 1000); }

void report_ms_timer(time_source_t &) { msg_info("[sys] using TGT timer"); }

bool init_ticks(time_source_t &source) {
  source.last = cpu_io.tick_count() * 1000;
  return true;
}

uint64_t sample_ticks(time_source_t &source) { return advance(source, cpu_io.tick_count() * 1000); }

void report_ticks(time_source_t &) { msg_info("[sys] using GTC timer"); }

bool init_system_time(time_source_t &source) {
  // Divided by 10 to give microseconds, so readings 1000 and then 1250 sample as 25.
  source.last = cpu_io.system_time() / 10;
  return true;
}

uint64_t sample_system_time(time_source_t &source) { return advance(source, cpu_io.system_time() / 10); }

void report_system_time(time_source_t &) { msg_info("[sys] using GSTAFT timer"); }

bool init_plain_counter(time_source_t &source) {
  uint64_t f = 0;
  // A missing frequency is kept as 0, which makes sample_counter answer 0 rather than divide by
  // it. Only a failed counter read refuses this source.
  if (!cpu_io.counter_frequency(&f)) f = 0;
  source.frequency = f;
  source.remainder = 0;
  uint64_t now = 0;
  if (!cpu_io.counter(&now)) return false;
  source.last = now;
  return true;
}

void report_plain_counter(time_source_t &source) {
  msg_info("[sys] using pure QPC, frequency %" PRIu64 "Hz", source.frequency);
}

}  // namespace

const char *time_source_kind_name(uint32_t kind) {
  static const char *const names[] = {"unknown", "PIT 8254", "RTC", "ACPI (PM Clock)", "TSC", "TSC invariant", "HPET"};
  return kind < 7 ? names[kind] : names[0];
}

// The order is the preference order of select_time_source. The last row shares sample_counter with
// the first but skips the kind checks.
time_source_t time_sources[time_source_count] = {
    {init_counter_with_kind, shutdown_nothing, sample_counter, report_counter_with_kind},
    {init_ms_timer, shutdown_ms_timer, sample_ms_timer, report_ms_timer},
    {init_ticks, shutdown_nothing, sample_ticks, report_ticks},
    {init_system_time, shutdown_nothing, sample_system_time, report_system_time},
    {init_plain_counter, shutdown_nothing, sample_counter, report_plain_counter},
};

time_source_t *select_time_source() {
  process_time_source = nullptr;
  for (time_source_t &source : time_sources) {
    if (source.init(source)) {
      source.init(source);
      process_time_source = &source;
      break;
    }
  }
  return process_time_source;
}

uint64_t clock_sample() {
  time_source_t *source = process_time_source;
  return source != nullptr ? source->sample(*source) : 0;
}

void time_source_shutdown() {
  time_source_t *source = process_time_source;
  if (source == nullptr) return;
  source->shutdown(*source);
  process_time_source = nullptr;
}

}  // namespace vantor
