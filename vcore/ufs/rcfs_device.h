#pragma once

#include <memory>
#include <mutex>

#include "vcore/ufs/dependency_record.h"
#include "vcore/ufs/fs_device.h"

namespace vantor {

class rcfs_device_t;
class sysfs_device_t;

// The loaded rules of the conversion engine. The engine is not part of this
// tool, which never loads a configuration; the device calls it only when one is.
class conversion_config_t {
 public:
  virtual ~conversion_config_t() = default;
  // True when the cached form of `path` must be (re)made.
  virtual bool is_stale(rcfs_device_t &device, const char *path) = 0;
  virtual void convert(rcfs_device_t &device, const char *path) = 0;
  // Checks and converts the items of a folder before it is listed.
  virtual void check_folder(rcfs_device_t &device, const char *path) = 0;
};

// Null for the whole run of this tool.
extern conversion_config_t *conversion_config;
// Serialises every staleness check and conversion of all content-root devices.
extern std::mutex conversion_lock;

// The device over one content root R: the source tree B/R, the cache tree
// B/rsrc/R/@cache and the dependency tree B/rsrc/R/@dep. Seen from outside it
// offers the cache tree.
class rcfs_device_t final : public fs_device_t {
 public:
  // Members go in reverse order of declaration: dependency, cache, source.
  std::unique_ptr<sysfs_device_t> src_device;
  std::unique_ptr<sysfs_device_t> cache_device;
  std::unique_ptr<sysfs_device_t> dependency_device;

  // Creates the cache and dependency folders. A tree path that does not fit a
  // system path makes its sub-device refuse every operation, so nothing is ever
  // created in a folder that nobody named.
  explicit rcfs_device_t(const char *content_root);
  // The same with a given base directory instead of the executable's.
  rcfs_device_t(const char *base_directory, const char *content_root);
  ~rcfs_device_t() override;

  std::unique_ptr<file_t> open(const char *path, open_mode_t mode, int *error = nullptr) override;
  bool delete_file(const char *path) override;
  bool stat(const char *path, file_info_t *info) override;
  std::unique_ptr<folder_listing_t> list_folder(const char *path) override;

  bool perform_conversion() const;

  // The dependency files of the dependency tree (dependency_file.h).
  bool write_dependency_file(const dependency_record_t &record, const char *path);
  bool read_dependency_file(dependency_record_t &record, const char *path);

 private:
  void bring_up_to_date(const char *path);
};

}  // namespace vantor
