#pragma once

// Test-only: the file service swapped for the length of a scope.

#include <sys/types.h>

#include "vcore/ufs/sysfs_io.h"

namespace vantor::test {

// Points sysfs_io at a copy of a table that the test changes entry by entry,
// and puts back sysfs_io, sysfs_pread and sysfs_pwrite on every exit from the
// scope: a failed ASSERT never leaves the service on a table that is gone.
// sysfs_pread and sysfs_pwrite may be set freely while the swap lives.
class sysfs_io_swap_t {
 public:
  explicit sysfs_io_swap_t(const sysfs_io_t &from = sysfs_io != nullptr ? *sysfs_io : sysfs_io_posix) : table(from) {
    sysfs_io = &table;
  }
  ~sysfs_io_swap_t() {
    sysfs_io = saved_io;
    sysfs_pread = saved_pread;
    sysfs_pwrite = saved_pwrite;
  }
  sysfs_io_swap_t(const sysfs_io_swap_t &) = delete;
  sysfs_io_swap_t &operator=(const sysfs_io_swap_t &) = delete;

  sysfs_io_t table;

 private:
  const sysfs_io_t *saved_io = sysfs_io;
  ssize_t (*saved_pread)(int, void *, size_t, off_t) = sysfs_pread;
  ssize_t (*saved_pwrite)(int, const void *, size_t, off_t) = sysfs_pwrite;
};

}  // namespace vantor::test
