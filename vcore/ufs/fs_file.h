#pragma once

#include <cstdint>
#include <memory>

#include "vcore/collections/strings/string.h"

namespace vantor {

class fs_device_t;

// How `open` treats the path. Any value other than 0-3 prints as "unknown".
using open_mode_t = uint32_t;
constexpr open_mode_t open_mode_read_only = 0;
constexpr open_mode_t open_mode_create_new = 1;
constexpr open_mode_t open_mode_create_truncate = 2;
constexpr open_mode_t open_mode_create_or_read_write = 3;
constexpr open_mode_t open_mode_create_atomic = 4;

// Which process-wide device a file was opened through; 0 after construction.
using fs_kind_t = uint32_t;
constexpr fs_kind_t fs_kind_unknown = 0;
constexpr fs_kind_t fs_kind_ufs = 1;
constexpr fs_kind_t fs_kind_sysfs = 2;

using file_kind_t = uint32_t;
constexpr file_kind_t file_kind_other = 0;
constexpr file_kind_t file_kind_file = 1;
constexpr file_kind_t file_kind_folder = 2;

// What `stat` fills. Callers zero the whole record first (`file_info_t info{};`).
struct file_info_t {
  file_kind_t kind;
  uint64_t modification_time;  // seconds since 1970-01-01 00:00 UTC, 0 when unknown
  uint64_t size;
  fs_device_t *device;  // set by a stat by path; a stat of an open file leaves it alone
};

// Opaque handle of one started read or write; null means "not started". Each
// started request is ended exactly once, by `wait` or `release_request` of the
// same file.
using io_request_t = void *;

// "read_only", "create_new", "create_truncate", "create_or_read_write", else "unknown".
const char *open_mode_name(open_mode_t mode);
// "UNKNOWNFS", "UFS", "SYSFS", else "BADFS".
const char *fs_kind_name(fs_kind_t kind);

// Size of the read cache and the largest read that goes through it.
constexpr uint32_t file_cache_bytes = 8192;

// One open file. Requests are asynchronous and positioned; the
// non-virtual operations keep `position` and give the synchronous interface.
// Destroying a file closes it.
class file_t {
 public:
  string_dyn_t name;
  uint64_t position = 0;
  fs_kind_t kind = fs_kind_unknown;
  uint32_t cache_size = 0;
  uint64_t cache_start = 0;
  std::unique_ptr<uint8_t[]> cache;  // file_cache_bytes, made by the first buffered read

  file_t() = default;
  explicit file_t(const char *file_name) : name(file_name) {}
  file_t(const file_t &) = delete;
  file_t &operator=(const file_t &) = delete;

  // What the base versions do is noted at each; a file class overrides the
  // transfers and names it supports.
  virtual ~file_t();
  virtual bool is_buffered() const;  // base: true
  // Base: null.
  virtual io_request_t read_request(void *buffer, uint32_t size, uint64_t offset);
  virtual io_request_t write_request(const void *buffer, uint32_t size, uint64_t offset);  // base: null
  virtual bool is_done(io_request_t request);                                              // base: false
  virtual bool wait(io_request_t request);                                                 // base: false
  virtual void release_request(io_request_t request);                                      // base: nothing
  virtual bool set_size(uint64_t new_size);                                                // base: false
  virtual bool get_system_path(string &out) const = 0;
  virtual bool get_ufs_path(string &out) const = 0;
  virtual bool get_display_name(string &out) const = 0;
  virtual uint16_t get_device_id() const;  // base: 0xFFFF
  virtual bool commit();                   // base: "[file_t] Cannot use commit atomic operation on file %s", false
  virtual bool cancel();                   // base: "[file_t] Cannot use cancel atomic operation on file %s", false
  virtual bool stat(file_info_t *info);    // base: false
  // Writes a heap buffer (from std::malloc) at `position` and takes it: freed
  // with std::free on success and for size 0; on failure it stays with the caller.
  virtual bool write_buffer(void *buffer, uint32_t size);
  // Sets the modification time to now without writing; base: false.
  virtual bool touch();

  // Size by `stat`; a failed stat is fatal (it does not return).
  uint64_t get_size();
  // Writes at `position` and advances it; drops the read cache first.
  bool write(const void *buffer, uint32_t size);
  bool write_format(const char *format, ...) VANTOR_PRINTF(2, 3);
  // Reads exactly `size` bytes at `position` and advances it; through the read
  // cache when `is_buffered`.
  bool read(void *buffer, uint32_t size);
  // Frees the cache and empties its window.
  void drop_cache();
};

// Display names for messages, on the stack: the message about a failed
// allocation must not need one. The name of every file that opened fits.
using display_name_t = string_fixed_t<1024>;

// The display name of `file`, or "<NULL>" when there is none.
void describe_file(string &out, const file_t *file);

// The display-name forms for a file of `kind` named `file_name`, after
// `prefix` ("" for plain files, "<atomic>" for atomic ones):
//   fs_kind_unknown and fs_kind_sysfs: "<KIND>name"; fs_kind_ufs: "<root | label>name"
//   with `device`'s root and label (empty when `device` is null); other kinds:
//   "<BADFS>name", false.
// Answers false too when `out` had to cut the text.
bool format_display_name(string &out, const char *prefix, fs_kind_t kind, const fs_device_t *device,
                         const char *file_name);

}  // namespace vantor
