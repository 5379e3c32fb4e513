#pragma once

// Test-only: the file service swapped for the length of a scope.

#include "vcore/ufs/sysfs_io.h"

namespace vantor::test {

// Points sysfs_io at a copy of a table that the test changes entry by entry,
// and puts back sysfs_io and sysfs_transfer_step on every exit from the
// scope: a failed ASSERT never leaves the service on a table that is gone.
// sysfs_transfer_step may be set freely while the swap lives.
class sysfs_io_swap_t {
 public:
  explicit sysfs_io_swap_t(const sysfs_io_t &from = sysfs_io != nullptr ? *sysfs_io : sysfs_io_native) : table(from) {
    sysfs_io = &table;
  }
  ~sysfs_io_swap_t() {
    sysfs_io = saved_io;
    sysfs_transfer_step = saved_step;
  }
  sysfs_io_swap_t(const sysfs_io_swap_t &) = delete;
  sysfs_io_swap_t &operator=(const sysfs_io_swap_t &) = delete;

  sysfs_io_t table;

 private:
  const sysfs_io_t *saved_io = sysfs_io;
  int64_t (*saved_step)(uint32_t, intptr_t, void *, uint32_t, uint64_t) = sysfs_transfer_step;
};

}  // namespace vantor::test
