#include "vcore/thread/cpu.h"

#include <cstring>

#include "vcore/log/message.h"
#include "vcore/thread/cpu_io.h"
#include "vcore/thread/time_source.h"

namespace vantor {

array_dyn_t<cpu_t> cpus;

namespace {

struct reading_t {
  uint64_t microseconds;
  uint64_t stamp;
};

reading_t take_reading(uint64_t frequency) {
  uint64_t counter = 0, stamp = 0;
  cpu_io.counter(&counter);
  cpu_io.time_stamp(&stamp);
  return {uint64_t((unsigned __int128)counter * 1000000u / frequency), stamp};
}

}  // namespace

uint32_t read_cpu_speed(uint32_t index) {
  uint32_t mhz = 0;
  if (!cpu_io.read_speed_mhz(index, &mhz)) return cpu_speed_unknown;
  float ghz = float(mhz) * 0.001f;
  if (ghz < 1.0f || ghz > 30.0f) {
    msg_warning("[cpu] The OS reported CPU speed %.1fGHz is off the expected range (%.1fGHz - %.1fGHz)", double(ghz),
                1.0, 30.0);
    return cpu_speed_unknown;
  }
  return mhz * 1000;
}

uint32_t estimate_cpu_speed() {
  uint64_t frequency = 0;
  uint64_t probe = 0;
  if (!cpu_io.counter_frequency(&frequency) || frequency == 0 || !cpu_io.time_stamp(&probe)) return cpu_speed_unknown;

  // Start at a tick edge of the counter.
  reading_t start = take_reading(frequency);
  reading_t now = take_reading(frequency);
  while (now.microseconds == start.microseconds) now = take_reading(frequency);

  uint32_t values[7];
  for (uint32_t pass = 0; pass < 7; ++pass) {
    start = now;
    do {
      now = take_reading(frequency);
    } while (now.microseconds - start.microseconds < 20000);
    uint64_t khz = (now.stamp - start.stamp) * 1000 / (now.microseconds - start.microseconds);
    values[pass] = khz > 0xFFFFFFFFu ? 1337u : uint32_t(khz);
  }

  // Passes slowed down by an interruption fall below 80% of the best and are left out.
  uint32_t best = 0;
  for (uint32_t value : values)
    if (value > best) best = value;
  uint32_t threshold = uint32_t(float(best) * 0.8f);
  uint64_t sum = 0;
  uint32_t taken = 0;
  for (uint32_t value : values) {
    if (value > threshold) {
      sum += value;
      ++taken;
    }
  }
  // A stamp counter that never moved leaves nothing above the threshold.
  if (taken == 0) return cpu_speed_unknown;
  return uint32_t(sum / taken);
}

void detect_cpus() {
  uint32_t count = cpu_io.processor_count();
  if (count == 0) count = 1;
  cpus.clear();
  for (uint32_t i = 0; i < count; ++i) {
    cpu_t *cpu = cpus.append_new();
    if (cpu == nullptr) VANTOR_FATAL("Out of memory for processor records.");
    cpu->index = i;
    std::strcpy(cpu->vendor, "Unknown");
  }
  uint32_t mask = cpu_io.affinity_mask();
  // Moving to a processor that another process keeps busy costs a time slice
  // (milliseconds), so the thread moves only where it must measure. The
  // processors of one machine share vendor and features; a processor that is
  // not visited keeps apic_id 0, as it was not asked.
  cpu_t here;
  identify_cpu(here);
  here.apic_id = 0;
  bool pinned = false;
  for (uint32_t i = 0; i < count && i < 32; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    cpu_t &cpu = cpus[i];
    cpu.speed = read_cpu_speed(i);
    if (cpu.speed != cpu_speed_unknown) {
      uint32_t speed = cpu.speed;
      cpu = here;
      cpu.index = i;
      cpu.speed = speed;
      continue;
    }
    // The time-stamp counter is measured on the processor it belongs to.
    if (count > 1) {
      cpu_io.pin_to_processor(i);
      pinned = true;
    }
    identify_cpu(cpu);
    cpu.speed = estimate_cpu_speed();
    msg_warning("[cpu] Using estimated CPU speed (%.1fGHz)", double(cpu.speed) * 0.000001);
  }
  if (pinned) cpu_io.restore_affinity();
}

void cpu_startup() {
  detect_cpus();
  select_time_source();
}

void cpu_shutdown() {
  time_source_shutdown();
  cpus.clear();
}

}  // namespace vantor
