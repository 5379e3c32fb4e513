#pragma once

#include <memory>

#include "vcore/ufs/fs_file.h"
#include "vcore/ufs/sysfs_file.h"

namespace vantor {

// The buffer file of an atomic file is its target's path with this after it.
constexpr char atomic_buffer_suffix[] = ".atomic";
constexpr uint32_t atomic_suffix_bytes = sizeof atomic_buffer_suffix - 1;
// Room for a 255-byte target path and the suffix after it: the suffix must
// not make a target that fits impossible to write.
using atomic_buffer_path_t = string_fixed_t<path_string_bytes + atomic_suffix_bytes>;

// Writes a replacement of the target into "<target>.atomic"; `commit` renames
// it over the target, so a reader sees the old file or the whole new one. It
// cannot be read. Destroying it before commit or cancel cancels it.
//
// The buffer file stays open, and so keeps its writer's lock, until it has
// been renamed or deleted: a second writer of the same target is refused the
// buffer for as long as the first one can still move it.
class sysfs_atomic_file_t final : public file_t {
 public:
  // `target_path` is the target's operating-system path and `buffer_path`
  // that path with ".atomic"; the buffer path may be longer than 255 bytes.
  sysfs_atomic_file_t(const char *path, sysfs_device_t *owner, std::unique_ptr<sysfs_file_t> buffer,
                      const char *target_path, const char *buffer_path);
  ~sysfs_atomic_file_t() override;

  bool is_buffered() const override { return true; }
  io_request_t read_request(void *buffer, uint32_t size, uint64_t offset) override;
  io_request_t write_request(const void *buffer, uint32_t size, uint64_t offset) override;
  bool is_done(io_request_t request) override;
  bool wait(io_request_t request) override;
  void release_request(io_request_t request) override;
  bool set_size(uint64_t new_size) override { return false; }
  bool get_system_path(string &out) const override;
  bool get_ufs_path(string &out) const override;
  bool get_display_name(string &out) const override;
  uint16_t get_device_id() const override;
  bool commit() override;
  bool cancel() override;
  bool stat(file_info_t *info) override;

  path_string_t target_path;
  atomic_buffer_path_t buffer_path;
  std::unique_ptr<sysfs_file_t> buffer_file;  // null once committed or cancelled
  sysfs_device_t *device;                     // not owned

 private:
  // Deletes the buffer file from the disk, then closes it.
  void discard_buffer();
};

}  // namespace vantor
