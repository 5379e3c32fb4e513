#include "vcore/thread/cpu_io.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "vcore/collections/strings/string.h"
#include "vcore/log/message.h"

namespace vantor {

namespace {

uint64_t clock_ns(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// Reads a small kernel text file whole: the processor records, among them
// the processor-speed setting. A record that cannot be closed keeps the old
// report text, in which "[reg]" and "registry key" stand for this record.
bool read_kernel_text(const char *path, string &out) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char block[4096];
  bool ok = true;
  for (;;) {
    ssize_t got = read(fd, block, sizeof block - 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    block[got] = 0;
    if (!out.append(block)) {
      ok = false;
      break;
    }
  }
  if (close(fd) != 0) msg_error("[reg] Failed to close registry key.");
  return ok;
}

uint32_t system_processor_count() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1u : uint32_t(n);
}

uint32_t system_affinity_mask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  uint32_t mask = 0;
  for (uint32_t i = 0; i < 32; ++i)
    if (CPU_ISSET(i, &set)) mask |= 1u << i;
  return mask;
}

cpu_set_t saved_affinity;
bool affinity_saved = false;

bool system_pin_to_processor(uint32_t index) {
  if (!affinity_saved) {
    CPU_ZERO(&saved_affinity);
    if (sched_getaffinity(0, sizeof saved_affinity, &saved_affinity) != 0) return false;
    affinity_saved = true;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(index, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) return false;
  sched_yield();
  return true;
}

void system_restore_affinity() {
  if (!affinity_saved) return;
  sched_setaffinity(0, sizeof saved_affinity, &saved_affinity);
  affinity_saved = false;
}

bool read_khz_file(const char *path, uint64_t *khz) {
  string_fixed_t<64> text;
  if (!read_kernel_text(path, text)) return false;
  char *end = nullptr;
  unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (end == text.c_str() || value == 0) return false;
  *khz = value;
  return true;
}

bool system_read_speed_mhz(uint32_t index, uint32_t *mhz) {
  // The rated speed first (what the system records as the processor's speed),
  // then the highest the frequency driver allows.
  static const char *const files[] = {"base_frequency", "cpuinfo_max_freq"};
  for (const char *file : files) {
    string_fixed_t<128> path;
    path.format("/sys/devices/system/cpu/cpu%u/cpufreq/%s", index, file);
    uint64_t khz = 0;
    if (read_khz_file(path.c_str(), &khz)) {
      *mhz = khz_to_mhz(khz);
      return true;
    }
  }
  // Without a frequency driver (virtual machines) /proc/cpuinfo still names the
  // speed. It is read once: on some kernels each read samples every processor.
  static string_dyn_t *cpuinfo = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    auto *text = new (std::nothrow) string_dyn_t;
    if (text != nullptr && read_kernel_text("/proc/cpuinfo", *text))
      cpuinfo = text;
    else
      delete text;
  });
  return cpuinfo != nullptr && parse_cpuinfo_mhz(cpuinfo->c_str(), index, mhz);
}

bool system_counter_frequency(uint64_t *frequency) {
  *frequency = 1000000000u;
  return true;
}

bool system_counter(uint64_t *value) {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
  *value = uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
  return true;
}

bool system_time_stamp(uint64_t *value) {
#if defined(__x86_64__) || defined(__i386__)
  *value = __rdtsc();
  return true;
#else
  (void)value;
  return false;
#endif
}

bool system_ms_timer_available() {
  timespec resolution{};
  return clock_getres(CLOCK_MONOTONIC, &resolution) == 0;
}

bool system_ms_timer_caps(uint32_t *period_min, uint32_t *period_max) {
  timespec resolution{};
  if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return false;
  uint64_t ns = uint64_t(resolution.tv_sec) * 1000000000u + uint64_t(resolution.tv_nsec);
  uint64_t ms = (ns + 999999) / 1000000;
  *period_min = ms < 1 ? 1u : uint32_t(ms);
  *period_max = 1000000;
  return true;
}

uint64_t system_ms_timer_time() { return clock_ns(CLOCK_MONOTONIC) / 1000000u; }

// The kernel has no process-wide timer period: its clocks already run at full
// resolution, so there is nothing to raise or lower.
void system_ms_timer_period(uint32_t) {}

uint64_t system_tick_count() { return clock_ns(CLOCK_MONOTONIC_COARSE) / 1000000u; }

uint64_t system_time_100ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return (uint64_t(now.tv_sec) + 11644473600u) * 10000000u + uint64_t(now.tv_nsec) / 100u;
}

}  // namespace

constexpr cpu_io_t cpu_io_system = {
    system_processor_count,    system_affinity_mask,     system_pin_to_processor, system_restore_affinity,
    system_read_speed_mhz,     system_counter_frequency, system_counter,          system_time_stamp,
    system_ms_timer_available, system_ms_timer_caps,     system_ms_timer_time,    system_ms_timer_period,
    system_ms_timer_period,    system_tick_count,        system_time_100ns,
};

cpu_io_t cpu_io = cpu_io_system;

}  // namespace vantor
