/*
 * Keeps the one process-wide profiler entry. Its constructor fixes the wall-clock origin once and
 * drops whatever the process clock had already counted. After that, now() adds each later reading
 * to elapsed under the lock.
 */
#include "vcore/profiler/profiler.h"

#include <new>

#include "vcore/profiler/profiler_platform.h"
#include "vcore/thread/time_source.h"

namespace vantor {

profiler_process_t *profiler_process = nullptr;

profiler_process_t::profiler_process_t() : pid(profiler_process_id()), origin(profiler_wall_clock_microseconds()) {
  // Whatever the clock counted before the entry existed is not ours.
  clock_sample();
}

uint64_t profiler_process_t::now() {
  std::lock_guard<std::mutex> guard(clock_lock);
  // With origin 1000 and readings of 5 then 3, now() answers 1005, then 1008.
  elapsed += clock_sample();
  return origin + elapsed;
}

void profiler_startup() {
  if (profiler_process == nullptr) profiler_process = new (std::nothrow) profiler_process_t();
}

void profiler_shutdown() {
  delete profiler_process;
  profiler_process = nullptr;
}

uint64_t profiler_now() { return profiler_process != nullptr ? profiler_process->now() : 0; }

}  // namespace vantor
