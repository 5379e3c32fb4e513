#pragma once

// Test-only: a file service that wraps the real one and makes a chosen
// operation fail, the way SQLite tests its VFS. A countdown picks the call:
// the Nth call of the operation fails, once or from then on; a test loops
// N = 1, 2, ... until a run ends without the fault firing.

#include <cstdint>
#include <string>

#include "vcore/ufs/sysfs_io.h"

namespace vantor::test {

enum class fault_op_t {
  none,
  open,           // the open is refused before anything is done
  read,           // the read request completes with an error
  write,          // the write request completes with an error, nothing written
  short_write,    // half the bytes are written, then the request reports an error
  disk_full,      // writes succeed up to N bytes in all, the one that crosses fails part-way
  stat,           // stat of an open file
  stat_path,      // stat by path
  create_folder,  // the folder is not made
  move,           // the rename is refused
  delete_file,    // the file stays
  touch,          // the modification time stays
  // The steps inside a write-mode open.
  lock_writer,      // the lock is refused, as by an error (not by another writer)
  same_file,        // the path seems to name another file, as after a rename
  unlink_replaced,  // the old file of a create_truncate open stays
  // The process dies (_exit) at the Nth call of any operation of the table,
  // before it is carried out, or right after it has been carried out.
  crash,
  crash_after,
};

// The exit code of a process that a crash plan killed.
constexpr int crash_exit_code = 86;

const char *fault_op_name(fault_op_t op);

struct fault_plan_t {
  fault_op_t op = fault_op_t::none;
  uint32_t nth = 1;         // the call that fails (1 = the first); bytes allowed for disk_full
  bool persistent = false;  // every later call fails too
  // A second operation that fails on every call once the first has fired:
  // a failure, then a failing clean-up.
  fault_op_t then = fault_op_t::none;
};

// Arms a plan; counters start at zero.
void fault_arm(const fault_plan_t &plan);
void fault_disarm();
// How often the armed plan has fired, and the operating-system path of the
// first call it hit (for a transfer or stat of an open file, the path it was
// opened with).
uint32_t fault_fired();
const std::string &fault_first_path();

// The wrapping table; its entries call sysfs_io_native.
extern const sysfs_io_t faulty_sysfs_io;

}  // namespace vantor::test
