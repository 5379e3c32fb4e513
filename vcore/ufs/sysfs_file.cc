/*
 * Wraps a service handle as a file_t. Each transfer, size, stat and touch call forwards to the
 * process-wide sysfs_io with the handle and gives null or false when no service is set. Close is
 * the exception and falls back to the platform table. Paths and the device id come from the owning
 * device and the stored name.
 */
#include "vcore/ufs/sysfs_file.h"

#include "vcore/ufs/sysfs_device.h"

namespace vantor {

// For example, kind 1, label "/game" and name "/a.txt" give "/game/a.txt". With no device or an
// empty label, the result is the name alone.
bool sysfs_ufs_path(string &out, fs_kind_t kind, const fs_device_t *device, const char *name) {
  if (kind != fs_kind_ufs) return false;
  if (device == nullptr || device->label.empty()) return out.assign(name);
  return out.format("%s%s", device->label.c_str(), name);
}

sysfs_file_t::sysfs_file_t(const char *file_name, sysfs_device_t *owner, sysfs_handle_t *file_handle)
    : file_t(file_name), device(owner), handle(file_handle) {}

sysfs_file_t::~sysfs_file_t() {
  // Closing needs no pump, so a file that outlives the service still closes.
  (sysfs_io != nullptr ? sysfs_io : &sysfs_io_native)->close(handle);
  handle = nullptr;
}

// A null request from here is treated by is_done and wait as not done and failed, and release
// skips it.
io_request_t sysfs_file_t::read_request(void *buffer, uint32_t size, uint64_t offset) {
  return sysfs_io != nullptr ? sysfs_io->read(handle, buffer, size, offset) : nullptr;
}

io_request_t sysfs_file_t::write_request(const void *buffer, uint32_t size, uint64_t offset) {
  return sysfs_io != nullptr ? sysfs_io->write(handle, buffer, size, offset) : nullptr;
}

bool sysfs_file_t::is_done(io_request_t request) {
  return request != nullptr && sysfs_io != nullptr && sysfs_io->is_done(request);
}

bool sysfs_file_t::wait(io_request_t request) {
  return request != nullptr && sysfs_io != nullptr && sysfs_io->wait(request);
}

void sysfs_file_t::release_request(io_request_t request) {
  if (request != nullptr && sysfs_io != nullptr) sysfs_io->release(request);
}

bool sysfs_file_t::set_size(uint64_t new_size) { return sysfs_io != nullptr && sysfs_io->set_size(handle, new_size); }

// This reads through the device pointer, so the device must still exist.
bool sysfs_file_t::get_system_path(string &out) const { return device->map_path(out, name.c_str()); }

bool sysfs_file_t::get_ufs_path(string &out) const { return sysfs_ufs_path(out, kind, device, name.c_str()); }

bool sysfs_file_t::get_display_name(string &out) const {
  return format_display_name(out, "", kind, device, name.c_str());
}

uint16_t sysfs_file_t::get_device_id() const { return device->id; }

bool sysfs_file_t::stat(file_info_t *info) { return sysfs_io != nullptr && sysfs_io->stat_handle(handle, info); }

bool sysfs_file_t::touch() { return sysfs_io != nullptr && sysfs_io->touch(handle); }

}  // namespace vantor
