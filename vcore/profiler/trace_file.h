#pragma once

#include <cstdint>

#include "vcore/collections/strings/string.h"
#include "vcore/ufs/fs_file.h"

namespace vantor {

// A trace file is a JSON array that starts with "[" and always ends with
// these four bytes: an empty object, the closing bracket and a line end. The
// next run writes over them and ends the same way, so the file stays one
// valid array across runs.
constexpr const char *trace_file_start = "[\n";
constexpr const char *trace_file_end = "{}]\n";
constexpr uint32_t trace_file_end_bytes = 4;

// Adds `events` (JSON objects, each followed by ",\n") to the trace file held
// by `file`. An empty file is started; a file that does not look like a trace
// file (first byte "[", last bytes trace_file_end) is left as it is, with a
// warning, and nothing is written. Answers true when the events were written.
bool trace_file_append(file_t &file, const string &events);

// Opens the trace file `path` on the system device (fs_kind_sysfs) in mode
// create_or_read_write and appends `events` to it.
bool trace_file_write(const char *path, const string &events);

}  // namespace vantor
