/*
 * Supplies the base device, whose operations all report failure, and the free functions that send
 * opens to the two process-wide devices and turn folder listings into full paths. fs_device_open
 * picks union_device or system_device by kind and refuses a union path that does not start with
 * '/'. It then calls the device's open and stamps the kind on the file, posting one error message
 * of its own on each failure. create_parent_folders and list_folder_paths rely only on a device's
 * virtual create_folder and list_folder, so they follow whatever a device overrides.
 */
#include "vcore/ufs/fs_device.h"

#include <cstring>

#include "vcore/collections/strings/path_separator.h"
#include "vcore/log/message.h"

namespace vantor {

fs_device_t *system_device = nullptr;
fs_device_t *union_device = nullptr;

fs_device_t::~fs_device_t() = default;

std::unique_ptr<file_t> fs_device_t::open(const char *, open_mode_t, int *error) {
  // The base device opens nothing and gives no reason, so a caller that passed `error` reads 0.
  if (error != nullptr) *error = 0;
  return nullptr;
}
bool fs_device_t::delete_file(const char *) { return false; }
bool fs_device_t::stat(const char *, file_info_t *) { return false; }
bool fs_device_t::create_folder(const char *) { return false; }
bool fs_device_t::remove_folder(const char *) { return false; }
bool fs_device_t::copy_file(const char *, const char *, bool) { return false; }
bool fs_device_t::move_file(const char *, const char *, bool) { return false; }
std::unique_ptr<folder_listing_t> fs_device_t::list_folder(const char *) { return nullptr; }

bool fs_device_t::create_parent_folders(const char *path) {
  string_dyn_t parent;
  if (!parent.assign(path)) return false;
  // The last separator as the platform reads them (a backslash too on Windows).
  uint32_t slash = parent.find_last_separator();
  // No separator means there is no folder to create, and a separator at index 0 means the parent
  // is the root. Example: "/c.txt" gives slash 0 and returns true without a call, while
  // "a/b/c.txt" gives slash 3 and creates "a/b".
  if (slash == string::not_found || slash == 0) return true;
  if (!parent.assign(0, path, 0, slash)) return false;
  return create_folder(parent.c_str());
}

std::unique_ptr<file_t> fs_device_open(const char *path, open_mode_t mode, fs_kind_t kind) {
  fs_device_t *device = nullptr;
  if (kind == fs_kind_ufs)
    device = union_device;
  else if (kind == fs_kind_sysfs)
    device = system_device;
  if (device == nullptr) {
    msg_error("[fs] Unable to retrieve device pointer of specified type (%d) for '%s'.", int(kind), path);
    return nullptr;
  }
  // Checked after the device lookup, so a missing union device is reported first. An empty path
  // fails here because its first byte is the terminator.
  if (kind == fs_kind_ufs && path[0] != '/') {
    msg_error("[fs] fs_device_open() called with invalid path '%s' (expected absolute path, starting with slash).",
              path);
    return nullptr;
  }
  std::unique_ptr<file_t> file = device->open(path, mode);
  if (file == nullptr) {
    report_open_failure(path, mode);
    return nullptr;
  }
  file->kind = kind;
  return file;
}

void report_open_failure(const char *path, open_mode_t mode) {
  msg_error("[fs] Failed to open file '%s' in the %s mode.", path, open_mode_name(mode));
}

std::unique_ptr<folder_listing_t> list_folder_paths(fs_device_t &device, const char *path) {
  std::unique_ptr<folder_listing_t> listing = device.list_folder(path);
  if (listing == nullptr) return nullptr;
  size_t path_length = std::strlen(path);
  // An empty path gives "/name" through the first form.
  const char *format = "%s/%s";
  // Example: "units/" takes the second form and gives "units/a.zox", while "units" takes the first
  // and gives the same.
  if (path_length > 0 && is_path_separator(path[path_length - 1])) format = "%s%s";
  for (folder_entry_t &entry : listing->entries) {
    string_dyn_t full;
    // A listing with a name that could not be built would name another file.
    if (!full.format(format, path, entry.name.c_str())) return nullptr;
    entry.name = std::move(full);
  }
  return listing;
}

}  // namespace vantor
