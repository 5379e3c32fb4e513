#include "vcore/profiler/trace_file.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "vcore/log/message.h"
#include "vcore/ufs/fs_copy.h"
#include "vcore/ufs/fs_device.h"
#include "vcore/ufs/sysfs_io.h"

namespace vantor {

namespace {

// The smallest trace file: "[" and the ending.
constexpr uint64_t smallest_trace_file = 1 + trace_file_end_bytes;

void warn_foreign(file_t &file) {
  path_string_t name;
  describe_file(name, &file);
  msg_warning("[profiler] %s does not end like a trace file (\"{}]\"); it is left untouched and no events are written.",
              name.c_str());
}

void warn_failed(const char *what, file_t &file) {
  path_string_t name;
  describe_file(name, &file);
  msg_warning("[profiler] Failed to %s %s; no events are written.", what, name.c_str());
}

// Answers whether events may be written; posts the warning when not.
bool check_trace_file(file_t &file, uint64_t size) {
  if (size < smallest_trace_file) {
    warn_foreign(file);
    return false;
  }
  char first = 0;
  char last[trace_file_end_bytes] = {};
  file.position = 0;
  bool read = file.read(&first, 1);
  file.position = size - trace_file_end_bytes;
  // A failed read has already said why.
  if (!read || !file.read(last, trace_file_end_bytes)) return false;
  if (first != '[' || std::memcmp(last, trace_file_end, trace_file_end_bytes) != 0) {
    warn_foreign(file);
    return false;
  }
  return true;
}

}  // namespace

bool trace_file_append(file_t &file, const string &events) {
  uint64_t size = file.get_size();
  string_dyn_t text;
  if (size == 0) {
    if (!text.assign(trace_file_start)) return false;
  } else if (!check_trace_file(file, size)) {
    return false;
  }
  // Everything goes out in one write so that the ending is replaced only
  // together with the events that come before it.
  if (!text.append(events.c_str()) || !text.append(trace_file_end)) {
    warn_failed("hold the events in memory for", file);
    return false;
  }
  file.position = size == 0 ? 0 : size - trace_file_end_bytes;
  if (!file.write(text.c_str(), text.length)) {
    // A write that stopped part-way (a full disk) has cut the ending or left
    // half an event: the file goes back to its old length and ending.
    bool restored = file.set_size(size);
    if (restored && size != 0) {
      file.position = size - trace_file_end_bytes;
      restored = file.write(trace_file_end, trace_file_end_bytes);
    }
    warn_failed(restored ? "write the events to" : "write the events to, or restore,", file);
    return false;
  }
  return true;
}

bool trace_file_write(const char *path, const string &events) {
  // Parallel runs of a build share the file, and each holds it only from
  // reading its ending to writing the new one: wait for the turn instead of
  // losing the events. A file held far longer than any run takes is reported.
  constexpr uint32_t longest_wait_ms = 30000;
  uint32_t waited_ms = 0, pause_ms = 1;
  if (system_device == nullptr) {
    fs_device_open(path, open_mode_create_or_read_write, fs_kind_sysfs);  // which says there is no device
    return false;
  }
  std::unique_ptr<file_t> file;
  for (;;) {
    int error = 0;
    // Asked directly: a busy file is a turn to wait for, not a failure to report.
    file = system_device->open(path, open_mode_create_or_read_write, &error);
    if (file) break;
    if (error != sysfs_busy_error) {
      report_open_failure(path, open_mode_create_or_read_write);
      return false;
    }
    if (waited_ms >= longest_wait_ms) {
      msg_warning("[profiler] %s stayed in use by another run for %u s; no events are written.", path,
                  longest_wait_ms / 1000);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    waited_ms += pause_ms;
    if (pause_ms < 16) pause_ms *= 2;
  }
  file->kind = fs_kind_sysfs;
  return trace_file_append(*file, events);
}

}  // namespace vantor
