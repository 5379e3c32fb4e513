#pragma once

#include <memory>

#include "vcore/ufs/fs_device.h"
#include "vcore/ufs/sysfs_io.h"

namespace vantor {

// The device that reaches the operating system's files and folders under its
// root. Every path becomes an operating-system path of at most 255 bytes
// (map_path) and goes to the file service; the device itself posts no message.
class sysfs_device_t final : public fs_device_t {
 public:
  sysfs_device_t() = default;
  ~sysfs_device_t() override;

  // Modes 0-3 give a sysfs_file_t, mode 4 (create_atomic) a
  // sysfs_atomic_file_t writing to "<path>.atomic".
  std::unique_ptr<file_t> open(const char *path, open_mode_t mode, int *error = nullptr) override;
  bool delete_file(const char *path) override;
  bool stat(const char *path, file_info_t *info) override;
  // Creates every missing folder of the path; answers for the last one.
  bool create_folder(const char *path) override;
  bool remove_folder(const char *path) override;
  bool copy_file(const char *source, const char *target, bool overwrite) override;
  bool move_file(const char *source, const char *target, bool replace) override;
  std::unique_ptr<folder_listing_t> list_folder(const char *path) override;

  // Joins the root and a device path; false when the result would not fit in
  // 255 bytes. Neither separators nor ".." are touched.
  bool map_path(string &out, const char *path) const;

 private:
  sysfs_handle_t *open_making_folders(const char *path, const char *mapped, open_mode_t mode, sysfs_error_t *reason);
};

// A device rooted at `root`. When the root is not empty and the system device
// does not stat it as a folder, the device is made with `valid` 0. Null only
// when there is no memory for the device or its root.
std::unique_ptr<sysfs_device_t> create_sysfs_device(const char *root);

}  // namespace vantor
