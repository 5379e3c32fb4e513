/*
 * Implements the file-service table over memory_disk, a map from path to contents plus a set of
 * folder paths. open takes the first free slot of open_files and returns a new handle whose system
 * field is that slot. Each handle-based call maps the handle back to a path through file_path, and
 * works on memory_disk.files by that path. read and write do the whole transfer at once. The
 * request only carries whether the read fit inside the file, and wait or release frees it.
 */
#include "vcore/ufs/testing/memory_sysfs_io.h"

#include <cstring>
#include <vector>

namespace vantor::test {

// Global, so a test can seed or inspect files and folders directly.
memory_disk_t memory_disk;

namespace {

struct open_file_t {
  // The key into memory_disk.files.
  std::string path;
  // False marks the slot free for the next open.
  bool in_use = false;
};

// Descriptors index this table.
std::vector<open_file_t> open_files;

struct request_t {
  // False only for a read that reaches past the end of the file.
  bool ok;
};

// Examples: "a/b" gives "a", "/x" gives "/", "name" gives ".".
std::string parent_of(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool parent_exists(const std::string &path) {
  std::string parent = parent_of(path);
  // A bare name counts as being in an existing folder; any other parent must appear exactly in
  // folders.
  return parent == "." || memory_disk.folders.count(parent) != 0;
}

const std::string *file_path(vantor::sysfs_handle_t *file) {
  // nullptr for a null handle, an index outside the table, or a freed slot.
  if (file == nullptr || file->system < 0 || size_t(file->system) >= open_files.size()) return nullptr;
  const open_file_t &open = open_files[size_t(file->system)];
  return open.in_use ? &open.path : nullptr;
}

bool start() { return true; }
void stop() {}

vantor::sysfs_handle_t *open(const char *path, vantor::open_mode_t mode, vantor::sysfs_error_t *error) {
  // Says why an open failed, as the system tables do: the device makes
  // missing folders only when told that something on the way is missing.
  vantor::sysfs_error_t ignored = vantor::sysfs_error_none;
  if (error == nullptr) error = &ignored;
  *error = vantor::sysfs_error_other;
  std::string p = path;
  // A folder cannot be opened as a file.
  if (memory_disk.folders.count(p) != 0) return nullptr;
  bool exists = memory_disk.files.count(p) != 0;
  bool parent = parent_exists(p);
  // not_found only when both the file and its parent folder are missing.
  if (!exists && !parent) {
    *error = vantor::sysfs_error_not_found;
    return nullptr;
  }
  switch (mode) {
    case vantor::open_mode_read_only:
      if (!exists) {
        *error = vantor::sysfs_error_not_found;
        return nullptr;
      }
      break;
    case vantor::open_mode_create_new:
      if (exists) {
        *error = vantor::sysfs_error_exists;
        return nullptr;
      }
      // operator[] inserts an empty file.
      memory_disk.files[p];
      break;
    // Empties an existing file, or creates an empty one.
    case vantor::open_mode_create_truncate: memory_disk.files[p].clear(); break;
    // Keeps an existing file's bytes.
    case vantor::open_mode_create_or_read_write: memory_disk.files[p]; break;
    default: return nullptr;
  }
  *error = vantor::sysfs_error_none;
  size_t slot = 0;
  while (slot < open_files.size() && open_files[slot].in_use) ++slot;
  if (slot == open_files.size()) open_files.emplace_back();
  open_files[slot] = {p, true};
  auto *handle = new vantor::sysfs_handle_t;
  handle->system = intptr_t(slot);
  return handle;
}

void close(vantor::sysfs_handle_t *file) {
  if (file == nullptr) return;
  // The slot is freed only if the handle still named one in use; the handle itself is deleted in
  // every case.
  if (file_path(file) != nullptr) open_files[size_t(file->system)].in_use = false;
  file->system = -1;
  delete file;
}

bool delete_file(const char *path) { return memory_disk.files.erase(path) != 0; }

vantor::io_request_t read(vantor::sysfs_handle_t *file, void *buffer, uint32_t size, uint64_t offset) {
  const std::string *path = file_path(file);
  if (path == nullptr) return nullptr;
  // operator[] creates an empty file here if the path was deleted or moved while open.
  const std::string &bytes = memory_disk.files[*path];
  // Tested this way so that offset + size cannot overflow. Example: a 10-byte file, offset 8, size
  // 4: 4 <= 2 fails, so the buffer is untouched and wait returns false.
  bool ok = offset <= bytes.size() && size <= bytes.size() - offset;
  if (ok) std::memcpy(buffer, bytes.data() + offset, size);
  return new request_t{ok};
}

vantor::io_request_t write(vantor::sysfs_handle_t *file, const void *buffer, uint32_t size, uint64_t offset) {
  const std::string *path = file_path(file);
  if (path == nullptr) return nullptr;
  std::string &bytes = memory_disk.files[*path];
  // Grows the file with zero bytes. Example: a 10-byte file written at offset 20 with 5 bytes
  // becomes 25 bytes, with zeros at 10 to 19.
  if (bytes.size() < offset + size) bytes.resize(offset + size);
  std::memcpy(bytes.data() + offset, buffer, size);
  return new request_t{true};
}

// Every transfer has finished by the time read or write returns.
bool is_done(vantor::io_request_t) { return true; }

bool wait(vantor::io_request_t request) {
  auto *r = static_cast<request_t *>(request);
  bool ok = r->ok;
  delete r;
  return ok;
}

void release(vantor::io_request_t request) { delete static_cast<request_t *>(request); }

void fill(vantor::file_info_t *info, vantor::file_kind_t kind, uint64_t size) {
  if (info == nullptr) return;
  info->kind = kind;
  // No times are kept, so every entry reports 0.
  info->modification_time = 0;
  info->size = size;
}

bool stat_handle(vantor::sysfs_handle_t *file, vantor::file_info_t *info) {
  const std::string *path = file_path(file);
  if (path == nullptr) return false;
  fill(info, vantor::file_kind_file, memory_disk.files[*path].size());
  return true;
}

bool stat_path(const char *path, vantor::file_info_t *info) {
  auto found = memory_disk.files.find(path);
  // A file path is matched before a folder path.
  if (found != memory_disk.files.end()) {
    fill(info, vantor::file_kind_file, found->second.size());
    return true;
  }
  if (memory_disk.folders.count(path) == 0) return false;
  fill(info, vantor::file_kind_folder, 0);
  return true;
}

bool create_folder(const char *path) {
  std::string p = path;
  // An existing folder counts as success; a missing parent fails, so folders are made one level at
  // a time.
  if (memory_disk.folders.count(p) != 0) return true;
  if (memory_disk.files.count(p) != 0 || !parent_exists(p)) return false;
  memory_disk.folders.insert(p);
  return true;
}

bool remove_folder(const char *path) {
  std::string p = path;
  if (memory_disk.folders.count(p) == 0 || p == "/") return false;
  std::string inside = p + "/";
  auto file = memory_disk.files.lower_bound(inside);
  // Keys sharing the prefix sort together from lower_bound. Example: removing "/a" with "/a/x"
  // present finds "/a/x" and refuses; "/ab" sorts after "/a/" and does not match.
  if (file != memory_disk.files.end() && file->first.compare(0, inside.size(), inside) == 0) return false;
  auto folder = memory_disk.folders.lower_bound(inside);
  if (folder != memory_disk.folders.end() && folder->compare(0, inside.size(), inside) == 0) return false;
  memory_disk.folders.erase(p);
  return true;
}

bool copy(const char *source, const char *target, bool overwrite) {
  auto found = memory_disk.files.find(source);
  if (found == memory_disk.files.end() || !parent_exists(target) || memory_disk.folders.count(target) != 0)
    return false;
  if (!overwrite && memory_disk.files.count(target) != 0) return false;
  memory_disk.files[target] = found->second;
  return true;
}

bool move(const char *source, const char *target, uint32_t flags) {
  auto found = memory_disk.files.find(source);
  if (found == memory_disk.files.end() || !parent_exists(target) || memory_disk.folders.count(target) != 0)
    return false;
  if (!(flags & vantor::sysfs_move_replace) && memory_disk.files.count(target) != 0) return false;
  // The bytes are taken out before the erase invalidates found. When source equals target, the
  // file ends up as it was. Handles opened on the source keep the old path.
  std::string bytes = std::move(found->second);
  memory_disk.files.erase(found);
  memory_disk.files[target] = std::move(bytes);
  return true;
}

std::unique_ptr<vantor::folder_listing_t> list_folder(const char *path) {
  std::string p = path;
  if (memory_disk.folders.count(p) == 0) return nullptr;
  std::string inside = p == "/" ? p : p + "/";
  auto listing = std::make_unique<vantor::folder_listing_t>();
  auto add = [&](const std::string &full, vantor::file_kind_t kind) {
    // Only direct children are kept. Example: listing "/a" with "/a/x", "/a/b/y" and "/a/.h"
    // yields "x", plus "b" only if "/a/b" is a folder.
    if (full.size() <= inside.size() || full.compare(0, inside.size(), inside) != 0) return;
    std::string name = full.substr(inside.size());
    // name[0] exists because full is longer than inside. Names beginning with '.' or '@' are left
    // out.
    if (name.find('/') != std::string::npos || name[0] == '.' || name[0] == '@') return;
    vantor::folder_entry_t *entry = listing->entries.append_new();
    entry->name.assign(name.c_str());
    entry->kind = kind;
  };
  // All files come first, then all folders, each group in sorted order.
  for (const auto &file : memory_disk.files) add(file.first, vantor::file_kind_file);
  for (const std::string &folder : memory_disk.folders) add(folder, vantor::file_kind_folder);
  return listing;
}

bool set_size(vantor::sysfs_handle_t *file, uint64_t size) {
  const std::string *path = file_path(file);
  if (path == nullptr) return false;
  // Sizes above 1 << 30 bytes are refused without change.
  if (size > (uint64_t(1) << 30)) return false;
  memory_disk.files[*path].resize(size);
  return true;
}

// The disk in memory keeps no times.
bool touch(vantor::sysfs_handle_t *file) { return file_path(file) != nullptr; }

// The steps of the system's write-mode open: this service's open has none, and
// keeps no descriptors to lock.
bool lock_writer(const char *, const vantor::sysfs_handle_t *, vantor::sysfs_error_t *) { return false; }
// Always reports that the path names some other device and inode.
bool same_file(const char *, uint64_t, uint64_t) { return false; }
// Simply deletes the named file, returning delete_file's result.
bool unlink_replaced(const char *path) { return delete_file(path); }

}  // namespace

const vantor::sysfs_io_t memory_sysfs_io = {
    .start = start,
    .stop = stop,
    .open = open,
    .close = close,
    .delete_file = delete_file,
    .read = read,
    .write = write,
    .is_done = is_done,
    .wait = wait,
    .release = release,
    .stat_handle = stat_handle,
    .stat_path = stat_path,
    .create_folder = create_folder,
    .remove_folder = remove_folder,
    .copy = copy,
    .move = move,
    .list_folder = list_folder,
    .set_size = set_size,
    .touch = touch,
    .lock_writer = lock_writer,
    .same_file = same_file,
    .unlink_replaced = unlink_replaced,
};

}  // namespace vantor::test
