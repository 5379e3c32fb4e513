#include "vcore/ufs/sysfs_device.h"

#include <new>

#include "vcore/collections/strings/path_separator.h"
#include "vcore/collections/traits/make_owned.h"
#include "vcore/ufs/sysfs_atomic_file.h"
#include "vcore/ufs/sysfs_file.h"
#include "vcore/ufs/sysfs_io.h"

namespace vantor {

sysfs_device_t::~sysfs_device_t() = default;

bool sysfs_device_t::map_path(string &out, const char *path) const {
  out.clear();
  bool root_empty = root.empty();
  bool root_is_slash = root.equals("/");
  if (path[0] != '/') {
    if (root_empty) return out.assign(path);
    if (root_is_slash) return out.format("%s%s", root.c_str(), path);
    if (path[0] != 0) return out.format("%s/%s", root.c_str(), path);
    return out.assign(root.c_str());
  }
  if (path[1] == 0) return out.assign(root_empty ? "/" : root.c_str());
  if (root_is_slash) return out.assign(path);
  return out.format("%s%s", root.c_str(), path);
}

// Opens through the service. A mode that writes makes the missing folders on
// the way, but only once the open has found one missing: in a build nearly
// every folder is there already, and asking for each one again per file was
// most of the system calls of a conversion. A folder that another process
// removed meanwhile is made again the same way.
sysfs_handle_t *sysfs_device_t::open_making_folders(const char *path, const char *mapped, open_mode_t mode,
                                                    sysfs_error_t *reason) {
  // A table that fails without saying why must not pass on an older cause.
  *reason = sysfs_error_none;
  sysfs_handle_t *handle = sysfs_io->open(mapped, mode, reason);
  if (handle != nullptr || *reason != sysfs_error_not_found || mode == open_mode_read_only) return handle;
  if (!create_parent_folders(path)) return nullptr;
  *reason = sysfs_error_none;
  return sysfs_io->open(mapped, mode, reason);
}

std::unique_ptr<file_t> sysfs_device_t::open(const char *path, open_mode_t mode, int *error) {
  int ignored = 0;
  if (error == nullptr) error = &ignored;
  *error = 0;
  path_string_t mapped;
  if (!map_path(mapped, path) || sysfs_io == nullptr) return nullptr;
  if (mode != open_mode_create_atomic) {
    sysfs_error_t reason = sysfs_error_none;
    sysfs_handle_t *handle = open_making_folders(path, mapped.c_str(), mode, &reason);
    if (handle == nullptr) {
      *error = reason;
      return nullptr;
    }
    std::unique_ptr<sysfs_file_t> file(new (std::nothrow) sysfs_file_t(path, this, handle));
    if (!file) {
      sysfs_io->close(handle);
      return nullptr;
    }
    // A name that could not be stored would leave the file nameless.
    if (!file->name.equals(path)) return nullptr;
    return file;
  }
  // The buffer goes next to the target as "<target>.atomic", made anew.
  atomic_buffer_path_t buffer_path;
  string_dyn_t buffer_name;
  if (!buffer_path.format("%s%s", mapped.c_str(), atomic_buffer_suffix) ||
      !buffer_name.format("%s%s", path, atomic_buffer_suffix))
    return nullptr;
  sysfs_error_t reason = sysfs_error_none;
  sysfs_handle_t *handle =
      open_making_folders(buffer_name.c_str(), buffer_path.c_str(), open_mode_create_truncate, &reason);
  if (handle == nullptr) {
    *error = reason;
    return nullptr;
  }
  std::unique_ptr<sysfs_file_t> buffer(new (std::nothrow) sysfs_file_t(buffer_name.c_str(), this, handle));
  if (!buffer) {
    sysfs_io->delete_file(buffer_path.c_str());
    sysfs_io->close(handle);
    return nullptr;
  }
  if (!buffer->name.equals(buffer_name.c_str())) {
    sysfs_io->delete_file(buffer_path.c_str());
    return nullptr;  // the buffer file's destructor closes the handle
  }
  std::unique_ptr<sysfs_atomic_file_t> atomic(
      new (std::nothrow) sysfs_atomic_file_t(path, this, nullptr, mapped.c_str(), buffer_path.c_str()));
  if (!atomic || !atomic->name.equals(path)) {
    sysfs_io->delete_file(buffer_path.c_str());
    return nullptr;
  }
  atomic->buffer_file = std::move(buffer);
  return atomic;
}

bool sysfs_device_t::delete_file(const char *path) {
  path_string_t mapped;
  return map_path(mapped, path) && sysfs_io != nullptr && sysfs_io->delete_file(mapped.c_str());
}

bool sysfs_device_t::stat(const char *path, file_info_t *info) {
  path_string_t mapped;
  if (!map_path(mapped, path) || sysfs_io == nullptr || !sysfs_io->stat_path(mapped.c_str(), info)) return false;
  if (info != nullptr) info->device = this;
  return true;
}

bool sysfs_device_t::create_folder(const char *path) {
  if (path[0] == 0) return true;
  if (sysfs_io == nullptr) return false;
  path_string_t prefix;
  path_string_t mapped;
  // Every folder on the way, split where the platform splits a path (a
  // backslash too on Windows); only the last answer counts.
  for (uint32_t i = 1; path[i] != 0; ++i) {
    if (!is_path_separator(path[i])) continue;
    if (!prefix.assign(0, path, 0, i) || !map_path(mapped, prefix.c_str())) return false;
    sysfs_io->create_folder(mapped.c_str());
  }
  return map_path(mapped, path) && sysfs_io->create_folder(mapped.c_str());
}

bool sysfs_device_t::remove_folder(const char *path) {
  path_string_t mapped;
  return map_path(mapped, path) && sysfs_io != nullptr && sysfs_io->remove_folder(mapped.c_str());
}

bool sysfs_device_t::copy_file(const char *source, const char *target, bool overwrite) {
  path_string_t from, to;
  if (!map_path(from, source) || !map_path(to, target) || sysfs_io == nullptr) return false;
  if (!create_parent_folders(target)) return false;
  return sysfs_io->copy(from.c_str(), to.c_str(), overwrite);
}

bool sysfs_device_t::move_file(const char *source, const char *target, bool replace) {
  path_string_t from, to;
  if (!map_path(from, source) || !map_path(to, target) || sysfs_io == nullptr) return false;
  // No write-through: a flush per file would cost far more than the conversion
  // itself, and readers and crashed processes see old-or-new without it.
  uint32_t flags = replace ? sysfs_move_replace : 0u;
  return sysfs_io->move(from.c_str(), to.c_str(), flags);
}

std::unique_ptr<folder_listing_t> sysfs_device_t::list_folder(const char *path) {
  path_string_t mapped;
  if (!map_path(mapped, path) || sysfs_io == nullptr) return nullptr;
  return sysfs_io->list_folder(mapped.c_str());
}

std::unique_ptr<sysfs_device_t> create_sysfs_device(const char *root) {
  auto device = make_owned<sysfs_device_t>();
  // A root that could not be stored would root the device at the working folder.
  if (!device || !device->root.assign(root)) return nullptr;
  if (!device->root.empty()) {
    file_info_t info{};
    if (system_device == nullptr || !system_device->stat(root, &info) || info.kind != file_kind_folder)
      device->valid = 0;
  }
  return device;
}

}  // namespace vantor
