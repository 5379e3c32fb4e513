#pragma once

#include <cstdint>
#include <memory>

#include "vcore/collections/arrays/arrays_base_impl.h"
#include "vcore/collections/strings/string.h"
#include "vcore/ufs/fs_file.h"

namespace vantor {

// One entry of a folder: a name (UTF-8, without the folder; a full path after
// list_folder_paths) and its kind.
struct folder_entry_t {
  string_dyn_t name;
  file_kind_t kind = file_kind_other;
};

// The entries of a folder, in the order the device gave them.
struct folder_listing_t {
  array_dyn_t<folder_entry_t> entries;
};

// A file system that opens files by path and manages files and folders
// Paths are UTF-8 with "/" as separator.
class fs_device_t {
 public:
  string_dyn_t root;
  string_dyn_t label;
  uint16_t id = 0xFFFF;
  // 1 on the content-root device. A union device with mounts skips such a
  // device for operations that change files; this tool mounts nothing, so
  // only that dispatch and the tests read it.
  uint8_t write_protected = 0;
  // 0 when a rooted system device's root is not a folder. Kept for the
  // library's users that test it before mounting; this tool tests the
  // folder itself, so only the tests read it here.
  uint8_t valid = 1;

  fs_device_t() = default;
  fs_device_t(const fs_device_t &) = delete;
  fs_device_t &operator=(const fs_device_t &) = delete;

  // The base versions answer no file, false or no listing, so a device
  // overrides only what it supports; create_parent_folders is shared by all
  // devices.
  virtual ~fs_device_t() = 0;
  // The returned file's `name` is `path` and its `position` 0. On failure
  // `*error` (when given) is why the file service refused it, a
  // sysfs_error_t (busy: another writer holds the file), or 0 when it gave
  // no reason.
  virtual std::unique_ptr<file_t> open(const char *path, open_mode_t mode, int *error = nullptr);
  virtual bool delete_file(const char *path);
  // True when the path exists; fills `info` (when not null) and sets its `device`.
  virtual bool stat(const char *path, file_info_t *info);
  virtual bool create_folder(const char *path);
  virtual bool remove_folder(const char *path);
  virtual bool copy_file(const char *source, const char *target, bool overwrite);
  virtual bool move_file(const char *source, const char *target, bool replace);
  virtual std::unique_ptr<folder_listing_t> list_folder(const char *path);
  // create_folder of everything before the last "/"; true when there is no
  // "/" or it is the first character.
  virtual bool create_parent_folders(const char *path);
};

// The process-wide devices, set at start-up and cleared at shut-down by whoever
// creates them; they do not change in between.
extern fs_device_t *system_device;  // fs_kind_sysfs
extern fs_device_t *union_device;   // fs_kind_ufs

// Opens `path` on the process-wide device of `kind` (1 union, 2 system) and sets
// the file's `kind`. Posts one error message and answers none on failure.
std::unique_ptr<file_t> fs_device_open(const char *path, open_mode_t mode, fs_kind_t kind);
// The message of a failed open, for a caller that opened on the device itself.
void report_open_failure(const char *path, open_mode_t mode);

// list_folder, then every name replaced by its full path: "path/name",
// "pathname" when the path ends with "/" or "\", "/name" when the path is empty.
std::unique_ptr<folder_listing_t> list_folder_paths(fs_device_t &device, const char *path);

}  // namespace vantor
