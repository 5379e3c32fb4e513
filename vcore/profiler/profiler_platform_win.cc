/*
 * Windows answers for the profiler's platform calls: wall-clock microseconds from the precise
 * system file time, and the process and thread ids.
 */
#include <windows.h>

#include "vcore/profiler/profiler.h"
#include "vcore/profiler/profiler_platform.h"

namespace vantor {

uint64_t profiler_wall_clock_microseconds() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  uint64_t ticks = (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // 100-nanosecond units since 1601-01-01; the Unix epoch is 11644473600 s later.
  constexpr uint64_t epoch_ticks = 116444736000000000ull;
  // A time before 1970 would wrap the unsigned subtraction, so it answers 0 instead.
  if (ticks < epoch_ticks) return 0;
  return (ticks - epoch_ticks) / 10u;
}

uint32_t profiler_process_id() { return uint32_t(GetCurrentProcessId()); }

uint32_t profiler_thread_id() { return uint32_t(GetCurrentThreadId()); }

}  // namespace vantor
