#include "vcore/ufs/rcfs_device.h"

#include "vcore/log/message.h"
#include "vcore/ufs/base_directory.h"
#include "vcore/ufs/dependency_file.h"
#include "vcore/ufs/sysfs_device.h"

namespace vantor {

conversion_config_t *conversion_config = nullptr;
std::mutex conversion_lock;

namespace {

path_string_t executable_base_directory() {
  path_string_t base;
  get_base_directory(base);  // an empty base is allowed: the trees then hang off "/"
  return base;
}

}  // namespace

rcfs_device_t::rcfs_device_t(const char *content_root)
    : rcfs_device_t(executable_base_directory().c_str(), content_root) {}

rcfs_device_t::rcfs_device_t(const char *base, const char *content_root) {
  root.assign(content_root);
  write_protected = 1;

  // A tree path too long for the system is refused by every operation of its
  // sub-device instead of being cut into another folder; a cut text of twice
  // the limit is still too long. Not on the heap: a tree left empty for want
  // of memory would root its device at the working folder.
  string_fixed_t<2 * path_string_bytes> source_tree, resource_base, cache_tree, dependency_tree;
  source_tree.format("%s/%s", base, content_root);
  src_device = create_sysfs_device(source_tree.c_str());

  resource_base.format("%s/rsrc/%s", base, content_root);
  cache_tree.format("%s/@cache", resource_base.c_str());
  dependency_tree.format("%s/@dep", resource_base.c_str());
  // create_folder would still make the ancestors of a path that cannot fit.
  for (const string *tree : {&cache_tree, &dependency_tree})
    if (system_device != nullptr && tree->length < path_string_bytes) system_device->create_folder(tree->c_str());
  cache_device = create_sysfs_device(cache_tree.c_str());
  dependency_device = create_sysfs_device(dependency_tree.c_str());
}

rcfs_device_t::~rcfs_device_t() = default;

bool rcfs_device_t::perform_conversion() const { return src_device != nullptr && conversion_config != nullptr; }

// The one place where the device calls into the conversion engine.
void rcfs_device_t::bring_up_to_date(const char *path) {
  std::lock_guard<std::mutex> guard(conversion_lock);
  if (conversion_config->is_stale(*this, path)) conversion_config->convert(*this, path);
}

std::unique_ptr<file_t> rcfs_device_t::open(const char *path, open_mode_t mode, int *error) {
  if (perform_conversion() && mode == open_mode_read_only) bring_up_to_date(path);
  return cache_device->open(path, mode, error);
}

bool rcfs_device_t::delete_file(const char *path) {
  if (!perform_conversion()) msg_warning("Expected rcfs_device_t::perform_conversion() to be true, but it is not.");
  cache_device->delete_file(path);
  dependency_device->delete_file(path);
  return true;
}

bool rcfs_device_t::stat(const char *path, file_info_t *info) {
  if (perform_conversion()) {
    file_info_t source{};
    if (src_device->stat(path, &source) && source.kind == file_kind_folder) {
      if (info != nullptr) *info = source;
      return true;
    }
    bring_up_to_date(path);
  }
  return cache_device->stat(path, info);
}

std::unique_ptr<folder_listing_t> rcfs_device_t::list_folder(const char *path) {
  if (perform_conversion()) {
    std::lock_guard<std::mutex> guard(conversion_lock);
    conversion_config->check_folder(*this, path);
  }
  return list_folder_paths(*cache_device, path);
}

bool rcfs_device_t::write_dependency_file(const dependency_record_t &record, const char *path) {
  return vantor::write_dependency_file(*dependency_device, record, path);
}

bool rcfs_device_t::read_dependency_file(dependency_record_t &record, const char *path) {
  return vantor::read_dependency_file(*dependency_device, record, path);
}

}  // namespace vantor
