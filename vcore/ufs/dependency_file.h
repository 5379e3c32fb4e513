#pragma once

#include "vcore/ufs/dependency_record.h"
#include "vcore/ufs/fs_device.h"

namespace vantor {

// Dependency files: "version:<v>" and one source per line, each line ended by
// CR LF. Both work on any device; the content-root device uses its dependency
// tree.

// Builds the text in memory and replaces the file with it atomically, or
// keeps a file that already holds exactly that text and sets its modification
// time to now. True when the file cannot be created at all (a missing record
// only means "stale"); an old record is then removed, unless another writer
// holds it. False when the new text could not be written or renamed over the
// old record, which then stays as it was.
bool write_dependency_file(fs_device_t &dependency_device, const dependency_record_t &record, const char *path);

// On success `record` holds what the file said; on failure it is untouched
// and one message says why (none when the file does not exist).
bool read_dependency_file(fs_device_t &dependency_device, dependency_record_t &record, const char *path);

}  // namespace vantor
