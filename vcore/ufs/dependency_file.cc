#include "vcore/ufs/dependency_file.h"

#include <cinttypes>
#include <cstring>
#include <new>

#include "vcore/log/message.h"
#include "vcore/ufs/fs_copy.h"
#include "vcore/ufs/mem_file.h"
#include "vcore/ufs/sysfs_io.h"

namespace vantor {

namespace {

constexpr const char version_prefix[] = "version:";
constexpr uint32_t version_prefix_length = sizeof version_prefix - 1;
constexpr uint32_t max_sources = 32;

// The first word of a line: blanks (byte 32 only) before it are skipped and
// whatever follows it is ignored. Answers false for an empty or blank line.
bool first_word(const char *line, string &word) {
  while (*line == ' ') ++line;
  if (*line == 0) return false;
  uint32_t n = 0;
  while (line[n] != 0 && line[n] != ' ') ++n;
  word.clear();
  // A word that cannot be stored (out of memory) is an error of the line.
  return word.assign(0, line, 0, n);
}

// The record as its file holds it; false when it could not all be stored.
bool format_record(const dependency_record_t &record, string_dyn_t &text) {
  bool written = text.format("version:%s\r\n", record.version.c_str());
  for (const string_dyn_t &source : record.sources) written = written && text.append_format("%s\r\n", source.c_str());
  return written;
}

// True when the file at `path` already holds exactly `text`, and its time is
// now made new as a write would make it. A conversion after an edit changes
// the cache file but rarely its record, and keeping the record spares a file
// made anew and a rename over the old one: half the file-system time of a
// small file. Nothing is written, so nothing can be cut; any doubt answers
// false and the record is replaced as usual.
bool record_already_written(fs_device_t &device, const string_dyn_t &text, const char *path) {
  std::unique_ptr<file_t> file = device.open(path, open_mode_read_only);
  if (!file) return false;
  file_info_t info{};
  if (!file->stat(&info) || info.size != text.length) return false;
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[text.length]);
  if (!bytes) return false;
  io_request_t request = file->read_request(bytes.get(), text.length, 0);
  if (request == nullptr || !file->wait(request)) return false;
  return std::memcmp(bytes.get(), text.c_str(), text.length) == 0 && file->touch();
}

}  // namespace

bool write_dependency_file(fs_device_t &dependency_device, const dependency_record_t &record, const char *path) {
  string_dyn_t text;
  // A text cut short (out of memory) must never be committed as a record.
  bool complete = format_record(record, text);
  if (complete && record_already_written(dependency_device, text, path)) return true;
  // The record replaces the old one in a single rename. Written in place, a
  // write that stops part-way and a clean-up that fails as well would leave a
  // cut record, which can still read as a valid one with a cut source path.
  int error = 0;
  std::unique_ptr<file_t> file = dependency_device.open(path, open_mode_create_atomic, &error);
  if (!file) {
    // No record rather than a stale one, as when the file cannot be made anew;
    // but a record that another run is writing right now is left to it.
    if (error != sysfs_busy_error) dependency_device.delete_file(path);
    return true;
  }
  std::unique_ptr<mem_file_t> memory = complete ? create_mem_file() : nullptr;
  if (memory && !memory->write(text.c_str(), text.length)) memory.reset();
  // The old record stays until the rename replaces it. Removed first, it was
  // lost whenever the rename then failed; and on Windows a reader holding it
  // kept the removed name taken, so the rename could not succeed at all.
  // A write or rename that fails answers false and leaves the old record.
  if (!fs_copy_file(file.get(), memory.get())) {
    file->cancel();
    return false;
  }
  return file->commit();
}

bool read_dependency_file(fs_device_t &dependency_device, dependency_record_t &record, const char *path) {
  std::unique_ptr<file_t> file = dependency_device.open(path, open_mode_read_only);
  if (!file) return false;
  array_dyn_t<string_dyn_t> lines;
  if (!read_lines(lines, *file)) {
    msg_error("Error reading dependency file '%s'.", path);
    return false;
  }
  if (lines.count == 0) {
    msg_error("Malformed dependency file '%s' - missing '%s'.", path, version_prefix);
    return false;
  }
  string_fixed_t<16> version;
  array_inplace_t<string_dyn_t, max_sources> sources;
  string_dyn_t word;
  for (const string_dyn_t &line : lines) {
    if (!first_word(line.c_str(), word)) {
      msg_error("Error processing dependency file '%s'.", path);
      return false;
    }
    if (std::strncmp(word.c_str(), version_prefix, version_prefix_length) == 0) {
      version.clear();
      if (word.length > version_prefix_length) version.assign(word.c_str() + version_prefix_length);
      continue;
    }
    if (!sources.append(std::move(word))) {
      msg_error("Too many dependencies (%zu) in dependency file '%s'.", size_t(max_sources), path);
      return false;
    }
  }
  if (version.empty()) {
    msg_error("Malformed dependency file '%s' - missing '%s'.", path, version_prefix);
    return false;
  }
  if (sources.count == 0) {
    msg_error("Malformed dependency file '%s' - missing sources.", path);
    return false;
  }
  record.version.clear();
  record.sources.clear();
  record.set_version(version.c_str());
  record.set_primary_source(sources[0].c_str());
  for (uint32_t i = 1; i < sources.count; ++i) record.add_dependency(sources[i].c_str());
  return true;
}

}  // namespace vantor
