#include "vcore/ufs/sysfs_atomic_file.h"

#include "vcore/log/message.h"
#include "vcore/ufs/sysfs_device.h"
#include "vcore/ufs/sysfs_io.h"

namespace vantor {

sysfs_atomic_file_t::sysfs_atomic_file_t(const char *path, sysfs_device_t *owner, std::unique_ptr<sysfs_file_t> buffer,
                                         const char *target, const char *buffer_name)
    : file_t(path), target_path(target), buffer_path(buffer_name), buffer_file(std::move(buffer)), device(owner) {}

sysfs_atomic_file_t::~sysfs_atomic_file_t() {
  if (buffer_file == nullptr) return;
  display_name_t display;
  describe_file(display, this);
  msg_error("[sysfs_atomic_file_t] Atomic file close without explicit commit or cancel. %s", display.c_str());
  // The target stays as it was.
  discard_buffer();
}

void sysfs_atomic_file_t::discard_buffer() {
  // Deleted while still locked: once closed, the name may already belong to
  // the next writer's buffer.
  if (sysfs_io != nullptr) sysfs_io->delete_file(buffer_path.c_str());
  buffer_file.reset();
}

io_request_t sysfs_atomic_file_t::read_request(void *, uint32_t, uint64_t) {
  msg_error("[sysfs_atomic_file_t] Atomic file does not support read operation.");
  return nullptr;
}

io_request_t sysfs_atomic_file_t::write_request(const void *buffer, uint32_t size, uint64_t offset) {
  if (buffer_file == nullptr) {
    msg_error("[sysfs_atomic_file_t] Cannot write, buffer file is already closed.");
    return nullptr;
  }
  return buffer_file->write_request(buffer, size, offset);
}

// Requests belong to the file service; once the buffer file is gone a request
// that was left running is still ended there.
bool sysfs_atomic_file_t::is_done(io_request_t request) {
  if (buffer_file != nullptr) return buffer_file->is_done(request);
  return request != nullptr && sysfs_io != nullptr && sysfs_io->is_done(request);
}

bool sysfs_atomic_file_t::wait(io_request_t request) {
  if (buffer_file != nullptr) return buffer_file->wait(request);
  return request != nullptr && sysfs_io != nullptr && sysfs_io->wait(request);
}

void sysfs_atomic_file_t::release_request(io_request_t request) {
  if (buffer_file != nullptr)
    buffer_file->release_request(request);
  else if (request != nullptr && sysfs_io != nullptr)
    sysfs_io->release(request);
}

bool sysfs_atomic_file_t::get_system_path(string &out) const { return device->map_path(out, name.c_str()); }

bool sysfs_atomic_file_t::get_ufs_path(string &out) const { return sysfs_ufs_path(out, kind, device, name.c_str()); }

bool sysfs_atomic_file_t::get_display_name(string &out) const {
  if (kind != fs_kind_unknown && kind != fs_kind_ufs && kind != fs_kind_sysfs)
    return format_display_name(out, "", kind, device, name.c_str());
  return format_display_name(out, "<atomic>", kind, device, name.c_str());
}

uint16_t sysfs_atomic_file_t::get_device_id() const { return device->id; }

bool sysfs_atomic_file_t::commit() {
  if (buffer_file == nullptr) {
    msg_error("[sysfs_atomic_file_t] Cannot commit, buffer file is already closed.");
    return false;
  }
  // Renamed while still open and locked. Closed first, the buffer could be
  // taken over by another writer, and its half-written file renamed over the
  // target in our place.
  bool moved = sysfs_io != nullptr && sysfs_io->move(buffer_path.c_str(), target_path.c_str(), sysfs_move_replace);
  if (moved) {
    buffer_file.reset();
    return true;
  }
  msg_error("[sysfs_atomic_file_t] Cannot rename buffer file.");
  discard_buffer();
  return false;
}

bool sysfs_atomic_file_t::cancel() {
  if (buffer_file == nullptr) {
    msg_error("[sysfs_atomic_file_t] Cannot cancel, buffer file is already closed.");
    return false;
  }
  discard_buffer();
  return true;
}

bool sysfs_atomic_file_t::stat(file_info_t *info) { return buffer_file != nullptr && buffer_file->stat(info); }

}  // namespace vantor
