/*
 * Splits a positioned transfer into repeated steps through a replaceable step function and clamps
 * modification times before 1970 to zero.
 */
#include "vcore/ufs/sysfs_io.h"

namespace vantor {

const sysfs_io_t *sysfs_io = nullptr;

int64_t (*sysfs_transfer_step)(uint32_t, intptr_t, void *, uint32_t, uint64_t) = sysfs_native_step;

// For example, with size 10 and steps of 4 then 6, moved reaches 10 and the result is true. If a
// step fails after 4 bytes, the result is still true with moved at 4.
bool sysfs_transfer(uint32_t type, intptr_t system, void *buffer, uint32_t size, uint64_t offset, uint32_t *moved) {
  *moved = 0;
  auto *bytes = static_cast<uint8_t *>(buffer);
  while (*moved < size) {
    uint64_t at = offset + *moved;
    // An offset past the largest signed 64-bit value stops the transfer before the step is called.
    if (at > uint64_t(INT64_MAX)) return *moved != 0;
    int64_t n = sysfs_transfer_step(type, system, bytes + *moved, size - *moved, at);
    if (n == sysfs_step_interrupted) continue;
    if (n < 0) return *moved != 0;
    // Only a read at the end of the file moves nothing.
    if (n == 0) return true;
    *moved += uint32_t(n);
  }
  return true;
}

// For example, -5 becomes 0 (unknown) and 60 stays 60.
uint64_t sysfs_modification_time(int64_t seconds) { return seconds < 0 ? 0 : uint64_t(seconds); }

}  // namespace vantor
