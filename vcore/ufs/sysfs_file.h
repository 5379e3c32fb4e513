#pragma once

#include "vcore/ufs/fs_file.h"
#include "vcore/ufs/sysfs_io.h"

namespace vantor {

class sysfs_device_t;

// A file of the operating system, opened by a system device. Its `name` is the
// path as the device received it; destroying it closes the handle.
class sysfs_file_t final : public file_t {
 public:
  sysfs_file_t(const char *file_name, sysfs_device_t *owner, sysfs_handle_t *file_handle);
  ~sysfs_file_t() override;

  bool is_buffered() const override { return true; }
  io_request_t read_request(void *buffer, uint32_t size, uint64_t offset) override;
  io_request_t write_request(const void *buffer, uint32_t size, uint64_t offset) override;
  bool is_done(io_request_t request) override;
  bool wait(io_request_t request) override;
  void release_request(io_request_t request) override;
  bool set_size(uint64_t new_size) override;
  bool get_system_path(string &out) const override;
  bool get_ufs_path(string &out) const override;
  bool get_display_name(string &out) const override;
  uint16_t get_device_id() const override;
  bool stat(file_info_t *info) override;
  bool touch() override;

  sysfs_device_t *device;  // not owned; outlives the file
  sysfs_handle_t *handle;  // owned
};

// The union-file-system path of a file opened through the union device (kind
// 1): `name` behind the device's label. False for every other kind.
bool sysfs_ufs_path(string &out, fs_kind_t kind, const fs_device_t *device, const char *name);

}  // namespace vantor
