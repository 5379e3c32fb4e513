#pragma once

#include <memory>

#include "vcore/ufs/fs_file.h"
#include "vcore/ufs/sysfs_file.h"

namespace vantor {

// Writes a replacement of `target` into "<target>.atomic"; `commit` renames it
// over the target, so a reader sees the old file or the whole new one. It
// cannot be read. Destroying it before commit or cancel cancels it.
class sysfs_atomic_file_t final : public file_t {
 public:
  sysfs_atomic_file_t(const char *path, sysfs_device_t *owner, std::unique_ptr<sysfs_file_t> buffer);
  ~sysfs_atomic_file_t() override;

  bool is_buffered() const override { return true; }
  io_request_t read_request(void *buffer, uint32_t size, uint64_t offset, uint32_t flag) override;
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

  path_string_t target;
  std::unique_ptr<sysfs_file_t> buffer_file;  // null once committed or cancelled
  sysfs_device_t *device;                     // not owned

 private:
  // Closes the buffer file and deletes it from the disk.
  void discard_buffer();
};

}  // namespace vantor
