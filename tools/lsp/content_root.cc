/*
 * Finds the content root above a file by walking up its parent folders, and wraps the process-wide
 * system_device in small helpers: a kind check, a bounded recursive search for files by extension,
 * and a bounded whole-file read. Each helper answers false or empty when system_device is null,
 * and paths are split and joined with '/' only.
 */
#include "tools/lsp/content_root.h"

#include <memory>

#include "vcore/ufs/fs_device.h"

namespace vantor {

namespace {

// False also when stat fails, so a missing path and a path of the other kind look alike.
bool has_kind(const std::string &path, file_kind_t kind) {
  file_info_t info{};
  return system_device != nullptr && system_device->stat(path.c_str(), &info) && info.kind == kind;
}

// Whether `base`/bin holds NAME/scrivel (or scrivel.exe) for some NAME.
bool holds_the_tool(const std::string &base) {
  std::string bin = base + "/bin";
  if (base.empty() || !has_kind(bin, file_kind_folder)) return false;
  std::unique_ptr<folder_listing_t> listing = system_device->list_folder(bin.c_str());
  if (listing == nullptr) return false;
  for (const folder_entry_t &entry : listing->entries) {
    if (entry.kind != file_kind_folder) continue;
    std::string tool = bin + "/" + entry.name.c_str() + "/scrivel";
    if (has_kind(tool, file_kind_file) || has_kind(tool + ".exe", file_kind_file)) return true;
  }
  return false;
}

// "/p/c" gives "/p", while "/p" or a bare name gives "", which ends content_root_of's walk.
std::string parent_of(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// For "/p/c/x.zox" it tries "/p/c" (its marker file, or the tool under "/p/bin"), then "/p", where
// only the marker can match because its parent is empty; "/" itself is never tried.
std::string content_root_of(const std::string &file_path) {
  for (std::string folder = parent_of(file_path); !folder.empty(); folder = parent_of(folder)) {
    if (has_kind(folder + "/.scrivel-root", file_kind_file) || holds_the_tool(parent_of(folder))) return folder;
  }
  return {};
}

bool file_exists(const std::string &path) { return has_kind(path, file_kind_file); }

namespace {

// depth counts folders below root, so the search goes 16 levels deep at most. A file matches only
// when its name is longer than the extension, so a file named ".zox" alone is not found.
void walk(const std::string &root, const std::string &relative, const char *extension, size_t limit, int depth,
          std::vector<std::string> &found) {
  std::string folder = relative.empty() ? root : root + "/" + relative;
  std::unique_ptr<folder_listing_t> listing = system_device->list_folder(folder.c_str());
  if (listing == nullptr) return;
  std::string_view end(extension);
  for (const folder_entry_t &entry : listing->entries) {
    // Checked before each entry, so found never grows past limit, and a limit of 0 finds nothing.
    if (found.size() >= limit) return;
    std::string name(entry.name.c_str());
    std::string path = relative.empty() ? name : relative + "/" + name;
    if (entry.kind == file_kind_folder && depth < 16 && name[0] != '.' && name[0] != '@') {
      walk(root, path, extension, limit, depth + 1, found);
    } else if (entry.kind == file_kind_file && name.size() > end.size() &&
               std::string_view(name).substr(name.size() - end.size()) == end) {
      found.push_back(std::move(path));
    }
  }
}

}  // namespace

std::vector<std::string> files_below(const std::string &root, const char *extension, size_t limit) {
  std::vector<std::string> found;
  if (system_device != nullptr && !root.empty()) walk(root, "", extension, limit, 0, found);
  return found;
}

bool read_whole_file(const std::string &path, size_t limit, std::string &bytes) {
  if (system_device == nullptr) return false;
  std::unique_ptr<file_t> file = system_device->open(path.c_str(), open_mode_read_only);
  if (file == nullptr) return false;
  uint64_t size = file->get_size();
  if (size > limit) return false;
  bytes.resize(size_t(size));
  // An empty file counts as read without calling read. bytes is left untouched only when there is
  // no device, the open fails or the file is too big.
  return size == 0 || file->read(bytes.data(), uint32_t(size));
}

}  // namespace vantor
