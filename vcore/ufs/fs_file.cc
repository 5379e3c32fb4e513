/*
 * Implements the base file: name tables for open modes and file-system kinds, default virtual
 * operations that fail or do nothing, and synchronous read and write built on a file's
 * read_request, write_request and wait. Reads of a buffered file go through a heap window of
 * file_cache_bytes that covers cache_start to cache_start plus cache_size. write and drop_cache
 * empty that window so that it never serves bytes a write has replaced. position advances only by
 * bytes actually delivered or written. get_size depends on stat and stops the process when stat
 * fails.
 */
#include "vcore/ufs/fs_file.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vcore/fatal/fatal_error.h"
#include "vcore/log/message.h"
#include "vcore/ufs/fs_device.h"

namespace vantor {

const char *open_mode_name(open_mode_t mode) {
  switch (mode) {
    case open_mode_read_only: return "read_only";
    case open_mode_create_new: return "create_new";
    case open_mode_create_truncate: return "create_truncate";
    case open_mode_create_or_read_write: return "create_or_read_write";
    default: return "unknown";  // create_atomic (4) included
  }
}

const char *fs_kind_name(fs_kind_t kind) {
  switch (kind) {
    case fs_kind_unknown: return "UNKNOWNFS";
    case fs_kind_ufs: return "UFS";
    case fs_kind_sysfs: return "SYSFS";
    default: return "BADFS";
  }
}

file_t::~file_t() = default;

bool file_t::is_buffered() const { return true; }
io_request_t file_t::read_request(void *, uint32_t, uint64_t) { return nullptr; }
io_request_t file_t::write_request(const void *, uint32_t, uint64_t) { return nullptr; }
bool file_t::is_done(io_request_t) { return false; }
bool file_t::wait(io_request_t) { return false; }
void file_t::release_request(io_request_t) {}
bool file_t::set_size(uint64_t) { return false; }
bool file_t::touch() { return false; }
uint16_t file_t::get_device_id() const { return 0xFFFF; }
bool file_t::stat(file_info_t *) { return false; }

// The base file has no atomic mode, so commit and cancel post an error naming the file and fail.
bool file_t::commit() {
  display_name_t display;
  describe_file(display, this);
  msg_error("[file_t] Cannot use commit atomic operation on file %s", display.c_str());
  return false;
}

bool file_t::cancel() {
  display_name_t display;
  describe_file(display, this);
  msg_error("[file_t] Cannot use cancel atomic operation on file %s", display.c_str());
  return false;
}

// On success the buffer is freed here, including when size is 0. When buffer is null or the write
// fails it is not freed and stays with the caller.
bool file_t::write_buffer(void *buffer, uint32_t size) {
  if (size == 0) {
    std::free(buffer);
    return true;
  }
  if (buffer == nullptr) return false;
  if (!write(buffer, size)) return false;
  std::free(buffer);
  return true;
}

uint64_t file_t::get_size() {
  file_info_t info{};
  if (stat(&info)) return info.size;
  display_name_t display;
  describe_file(display, this);
  msg_error("[fs] failed to stat opened file (%s)!", display.c_str());
  // A failed stat is fatal, so get_size never returns a size for a file it could not stat.
  VANTOR_FATAL("Failed to stat opened file!");
}

void file_t::drop_cache() {
  cache.reset();
  cache_size = 0;
}

bool file_t::write(const void *buffer, uint32_t size) {
  // The window may hold bytes that this write replaces; a later read must
  // come from the file.
  drop_cache();
  // Callers hand in bytes to write; answer the degenerate cases without a
  // request rather than trusting every caller.
  if (size == 0) return true;
  if (buffer == nullptr) return false;
  io_request_t request = write_request(buffer, size, position);
  if (request == nullptr || !wait(request)) return false;
  position += size;
  return true;
}

bool file_t::write_format(const char *format, ...) {
  string_dyn_t text;
  va_list args;
  va_start(args, format);
  bool formatted = text.vformat(0, format, args);
  va_end(args);
  if (!formatted) return false;
  // An empty result writes nothing and counts as success.
  if (text.empty()) return true;
  return write(text.c_str(), text.length);
}

void describe_file(string &out, const file_t *file) {
  if (file == nullptr) {
    out.assign("<NULL>");
    return;
  }
  file->get_display_name(out);
}

// A union name shows the device root and label: prefix "x", root "r", label "l" and name "/a" give
// "x<r | l>/a". Other kinds use the kind's table name. A kind outside the table formats as BADFS
// and answers false even when formatting worked.
bool format_display_name(string &out, const char *prefix, fs_kind_t kind, const fs_device_t *device,
                         const char *file_name) {
  if (kind == fs_kind_ufs) {
    const char *root = device != nullptr ? device->root.c_str() : "";
    const char *label = device != nullptr ? device->label.c_str() : "";
    return out.format("%s<%s | %s>%s", prefix, root, label, file_name);
  }
  bool complete = out.format("%s<%s>%s", prefix, fs_kind_name(kind), file_name);
  return complete && (kind == fs_kind_unknown || kind == fs_kind_sysfs);
}

bool file_t::read(void *buffer, uint32_t size) {
  if (size == 0) return true;
  if (buffer == nullptr) return false;
  // An unbuffered file reads straight into the caller's buffer and never allocates the window.
  if (!is_buffered()) {
    io_request_t request = read_request(buffer, size, position);
    if (request == nullptr || !wait(request)) return false;
    position += size;
    return true;
  }
  if (cache == nullptr) {
    cache.reset(new (std::nothrow) uint8_t[file_cache_bytes]);
    if (cache == nullptr) return false;
  }
  auto *destination = static_cast<uint8_t *>(buffer);
  uint64_t window_end = cache_start + cache_size;
  // Serve what the window already holds first. Example: window 100 to 150, position 120, size 40:
  // 30 bytes come from the window, position becomes 150 and 10 bytes remain.
  if (position >= cache_start && position < window_end) {
    uint64_t cached = window_end - position;
    uint32_t k = cached < size ? uint32_t(cached) : size;
    std::memcpy(destination, cache.get() + (position - cache_start), k);
    position += k;
    destination += k;
    size -= k;
    if (size == 0) return true;
  }
  if (size > file_cache_bytes) {
    // Large reads skip the cache so that they are not copied twice.
    io_request_t request = read_request(destination, size, position);
    if (request == nullptr || !wait(request)) return false;
    position += size;
    return true;
  }
  // The window is refilled from position with file_cache_bytes, or with fewer bytes when the file
  // ends sooner.
  uint64_t avail = get_size() - position;
  uint32_t fill = avail > file_cache_bytes ? file_cache_bytes : uint32_t(avail);
  cache_start = position;
  cache_size = fill;
  if (fill > 0) {
    io_request_t request = read_request(cache.get(), fill, position);
    if (request == nullptr || !wait(request)) {
      // The window was already moved to the failed range; empty it so that it
      // can never serve bytes that were not read.
      cache_size = 0;
      display_name_t display;
      describe_file(display, this);
      msg_error("[fs] cached read - buffer update failed (%s)", display.c_str());
      return false;
    }
  }
  // Near the end of the file the window holds fewer bytes than requested, so the read fails. Bytes
  // already copied from the old window stay in the buffer, and position stays past them.
  if (fill < size) {
    display_name_t display;
    describe_file(display, this);
    msg_error("[fs] cached read - read request too big (%s)", display.c_str());
    return false;
  }
  std::memcpy(destination, cache.get(), size);
  position += size;
  return true;
}

}  // namespace vantor
