#pragma once

#include <cstdint>

namespace vantor {

// Microseconds since 1970-01-01 UTC, or 0 when the system clock cannot be read.
uint64_t profiler_wall_clock_microseconds();

}  // namespace vantor
