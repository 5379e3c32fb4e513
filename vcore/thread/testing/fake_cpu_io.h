#pragma once

// Test-only: a scripted stand-in for the processor and clock calls. Each test
// makes one fake_cpu_io_t, which swaps the table and puts the system's back.

#include <cstdint>
#include <map>
#include <vector>

#include "vcore/thread/cpu.h"
#include "vcore/thread/cpu_io.h"

namespace vantor::test {

struct fake_cpu_io_t {
  static inline fake_cpu_io_t *current = nullptr;

  uint32_t processors = 1;
  uint32_t mask = 1;
  std::map<uint32_t, uint32_t> speed_mhz;  // missing index: the system reports none
  std::vector<uint32_t> pinned;
  int restored = 0;
  bool frequency_ok = true;
  uint64_t frequency = 1000000;
  bool counter_ok = true;
  uint64_t counter_value = 0;
  uint64_t counter_step = 0;  // added after every counter read
  uint64_t last_read = 0;
  bool has_stamp = true;
  uint64_t stamp_value = 0;
  // Time-stamp ticks per counter tick, by the counter value it starts at.
  std::map<uint64_t, uint64_t> stamp_rate{{0, 0}};
  bool ms_available = true;
  bool ms_caps_ok = true;
  uint32_t ms_min = 1, ms_max = 1000000;
  uint64_t ms_time = 0;
  std::vector<uint32_t> begun, ended;
  uint64_t ticks = 0;
  uint64_t system_time_value = 0;

  fake_cpu_io_t() {
    current = this;
    cpu_io = {
        [] { return current->processors; },
        [] { return current->mask; },
        [](uint32_t i) {
          current->pinned.push_back(i);
          return true;
        },
        [] { ++current->restored; },
        [](uint32_t i, uint32_t *mhz) {
          auto found = current->speed_mhz.find(i);
          if (found == current->speed_mhz.end()) return false;
          *mhz = found->second;
          return true;
        },
        [](uint64_t *f) {
          *f = current->frequency;
          return current->frequency_ok;
        },
        [](uint64_t *v) {
          if (!current->counter_ok) return false;
          // The stamp counter follows the counter at the rate in force
          // since the previous read.
          uint64_t now = current->counter_value;
          uint64_t rate = std::prev(current->stamp_rate.upper_bound(current->last_read))->second;
          current->stamp_value += rate * (now - current->last_read);
          current->last_read = now;
          current->counter_value += current->counter_step;
          *v = now;
          return true;
        },
        [](uint64_t *v) {
          *v = current->stamp_value;
          return current->has_stamp;
        },
        [] { return current->ms_available; },
        [](uint32_t *lo, uint32_t *hi) {
          *lo = current->ms_min;
          *hi = current->ms_max;
          return current->ms_caps_ok;
        },
        [] { return current->ms_time; },
        [](uint32_t p) { current->begun.push_back(p); },
        [](uint32_t p) { current->ended.push_back(p); },
        [] { return current->ticks; },
        [] { return current->system_time_value; },
    };
  }
  ~fake_cpu_io_t() {
    cpu_io = cpu_io_system;
    current = nullptr;
    cpus.clear();
  }
};

}  // namespace vantor::test
