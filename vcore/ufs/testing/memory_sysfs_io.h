#pragma once

// Test-only: a file service that keeps its files and folders in memory, so a
// test or fuzz target can drive the real system devices without touching the disk.
// Transfers complete at once; a file can be created only in an existing folder.

#include <map>
#include <set>
#include <string>

#include "vcore/ufs/sysfs_io.h"

namespace vantor::test {

struct memory_disk_t {
  std::map<std::string, std::string> files;
  std::set<std::string> folders{"/"};
};

extern memory_disk_t memory_disk;
extern const sysfs_io_t memory_sysfs_io;

}  // namespace vantor::test
