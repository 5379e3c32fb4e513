#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "vcore/profiler/profiler.h"
#include "vcore/profiler/profiler_platform.h"

namespace vantor {

uint64_t profiler_wall_clock_microseconds() {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
  return uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_nsec) / 1000u;
}

uint32_t profiler_process_id() { return uint32_t(getpid()); }

// The kernel's thread id, the one that ps and perf show.
uint32_t profiler_thread_id() { return uint32_t(syscall(SYS_gettid)); }

}  // namespace vantor
