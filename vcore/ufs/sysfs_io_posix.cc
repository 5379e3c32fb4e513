#include "vcore/ufs/sysfs_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "vcore/collections/strings/string.h"
#include "vcore/collections/traits/make_owned.h"
#include "vcore/log/message.h"
#include "vcore/ufs/io_pump.h"
#include "vcore/unicode/utf.h"

namespace vantor {

namespace {

constexpr uint32_t copy_buffer_bytes = 16384;
// The default read-ahead window of Linux.
constexpr off_t sequential_hint_bytes = 128 * 1024;

// Paths reach the system as UTF-8; one that is not valid UTF-8 could not be
// converted for the system, and is refused with the conversion's report.
bool valid_path(const char *path) { return utf8_check(path); }

file_kind_t kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return file_kind_folder;
  if (S_ISREG(mode)) return file_kind_file;
  return file_kind_other;
}

void fill_info(const struct stat &st, file_info_t *info) {
  info->kind = kind_of(st.st_mode);
  info->modification_time = sysfs_modification_time(int64_t(st.st_mtim.tv_sec));
  info->size = uint64_t(st.st_size);
}

// The status that the last read-only open took to see a regular file, kept
// for the first stat of that handle: reading a file whole begins by asking
// its size, which the open learnt a moment before. Used once, and dropped by
// the close and by anything of ours that could change a file meanwhile (a
// write-mode open, a write, a move, a delete, a touch), so the answer is the
// one a stat would have given; any other stat asks the system.
struct opened_status_t {
  std::mutex lock;
  const sysfs_handle_t *file = nullptr;
  struct stat st;
};
opened_status_t opened_status;

void keep_opened_status(const sysfs_handle_t *file, const struct stat &st) {
  std::lock_guard<std::mutex> guard(opened_status.lock);
  opened_status.file = file;
  opened_status.st = st;
}

// True, with `st` filled, when `file` is the handle whose status was kept.
bool take_opened_status(const sysfs_handle_t *file, struct stat *st) {
  std::lock_guard<std::mutex> guard(opened_status.lock);
  if (opened_status.file != file) return false;
  opened_status.file = nullptr;
  *st = opened_status.st;
  return true;
}

void forget_opened_status(const sysfs_handle_t *file) {
  std::lock_guard<std::mutex> guard(opened_status.lock);
  if (file == nullptr || opened_status.file == file) opened_status.file = nullptr;
}

// Something of ours may have changed a file.
void forget_any_opened_status() { forget_opened_status(nullptr); }

void close_descriptor(int descriptor) {
  // The descriptor is gone even when close reports an error; retrying could
  // close one that another thread has just been given.
  ::close(descriptor);
}

// Opens a regular file only. O_NONBLOCK keeps the open of a FIFO from waiting
// for a writer, and is left set: on a regular file Linux ignores it, so
// clearing it would be one more call per file for nothing. A file made by
// O_CREAT | O_EXCL is always a new regular file and needs no flag.
int open_regular(const char *path, int flags, struct stat *st) {
  bool made_new = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
  int descriptor = ::open(path, flags | O_CLOEXEC | (made_new ? 0 : O_NONBLOCK), 0666);
  if (descriptor < 0) return -1;
  struct stat own;
  if (st == nullptr) st = &own;
  if (fstat(descriptor, st) != 0 || !S_ISREG(st->st_mode)) {
    close_descriptor(descriptor);
    errno = EINVAL;  // a cause of its own; close may leave none
    return -1;
  }
  return descriptor;
}

// The neutral reason of a failed system call.
sysfs_error_t error_kind(int error) {
  switch (error) {
    case 0: return sysfs_error_none;
    case EWOULDBLOCK: return sysfs_error_busy;
    case EEXIST: return sysfs_error_exists;
    case ENOENT:
    case ENOTDIR: return sysfs_error_not_found;
    default: return sysfs_error_other;
  }
}

bool posix_lock_writer(const char *, const sysfs_handle_t *file, sysfs_error_t *error) {
  if (::flock(int(file->system), LOCK_EX | LOCK_NB) == 0) return true;
  *error = errno == EINTR ? sysfs_error_busy : error_kind(errno);
  return false;
}

bool posix_same_file(const char *path, uint64_t device, uint64_t inode) {
  struct stat now;
  return ::stat(path, &now) == 0 && uint64_t(now.st_dev) == device && uint64_t(now.st_ino) == inode;
}

bool posix_unlink_replaced(const char *path) { return ::unlink(path) == 0; }

// The steps of a write-mode open go through the table in use, as SQLite's
// system calls do, so that a wrapping table can fail or crash at each.
const sysfs_io_t &open_steps() { return sysfs_io != nullptr ? *sysfs_io : sysfs_io_native; }

// Takes the writer's lock on an open descriptor, then makes sure the path
// still names the file that was locked: a writer that held it may have renamed
// another file over the path, or removed it, between our open and our lock.
// -1 with `error` set: refused (busy: another writer holds it). 0: the path
// moved on, try again. 1: locked, and `st` describes the file.
int lock_writer(int descriptor, const char *path, const struct stat &st, sysfs_error_t *error) {
  const sysfs_io_t &steps = open_steps();
  sysfs_handle_t held;
  held.system = descriptor;
  *error = sysfs_error_other;
  if (!steps.lock_writer(path, &held, error)) return -1;
  if (!steps.same_file(path, uint64_t(st.st_dev), uint64_t(st.st_ino))) return 0;
  return 1;
}

// Closes a file this open made new and then could not lock. Refused by an
// error of the system rather than by another writer's lock, nobody else owns
// it: it goes, or every such failure would leave an empty file behind.
void drop_unlocked(int descriptor, const char *path, bool made_new, sysfs_error_t error) {
  if (made_new && error != sysfs_error_busy) ::unlink(path);
  close_descriptor(descriptor);
}

// Makes the file new as an unnamed one, takes its lock, then gives it the
// name: nobody can open it before it is locked, so the check that the path
// still names the locked file is not needed. -1 with errno: the name exists
// (EEXIST), or the system cannot do it here (no O_TMPFILE on this file
// system, no /proc); the caller then makes the file the plain way. -2 with
// `error` set: the lock was refused, which the plain way would meet too.
int open_new_locked(const char *path, sysfs_error_t *error) {
  char folder[4096] = ".";
  if (const char *slash = std::strrchr(path, '/')) {
    size_t length = size_t(slash - path) + 1;
    if (length >= sizeof folder) {
      errno = ENAMETOOLONG;
      return -1;
    }
    std::memcpy(folder, path, length);
    folder[length] = 0;
  }
  int descriptor = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (descriptor < 0) return -1;
  sysfs_handle_t held;
  held.system = descriptor;
  if (!open_steps().lock_writer(path, &held, error)) {
    close_descriptor(descriptor);
    errno = EINVAL;  // not a reason to try the plain way
    return -2;
  }
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", descriptor);
  if (::linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW) != 0) {
    int cause = errno;
    close_descriptor(descriptor);
    errno = cause;
    return -1;
  }
  return descriptor;
}

// A write-mode open holds an exclusive lock on the file until it is closed,
// as a share mode that lets other processes only read would: a second writer
// of the same file is refused (busy) before anything is truncated or
// unlinked. Readers take no lock.
int open_writer(const char *path, open_mode_t mode, sysfs_error_t *error) {
  // Each retry means another writer renamed or removed the file just now; a
  // few are plenty before calling the file busy.
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Try to make the file new first: a file made new needs no replacing.
    int quick = open_new_locked(path, error);
    if (quick >= 0) return quick;
    if (quick == -2) return -1;
    struct stat st;
    // The name is taken: open what is there. Otherwise make the file the
    // plain way, which also says why when it cannot.
    int descriptor = errno == EEXIST ? -1 : open_regular(path, O_RDWR | O_CREAT | O_EXCL, &st);
    bool made_new = descriptor >= 0;
    if (!made_new) {
      *error = error_kind(errno);
      if (*error != sysfs_error_exists || mode == open_mode_create_new) return -1;
      descriptor = open_regular(path, O_RDWR, &st);
      if (descriptor < 0) {
        *error = error_kind(errno);
        if (*error == sysfs_error_not_found) continue;  // removed since: start over
        return -1;
      }
    }
    int locked = lock_writer(descriptor, path, st, error);
    if (locked < 0) {
      drop_unlocked(descriptor, path, made_new, *error);
      return -1;
    }
    if (locked == 0) {
      close_descriptor(descriptor);
      // A new file that another writer moved away is not ours to make again.
      if (made_new && mode == open_mode_create_new) {
        *error = sysfs_error_exists;
        return -1;
      }
      continue;
    }
    if (made_new || mode != open_mode_create_truncate) return descriptor;
    // create_truncate: the old file goes and a new one takes its place. We hold
    // the old one's lock, so no other writer can be between the two steps but
    // one that came after the unlink; it then owns the new file and we yield.
    if (!open_steps().unlink_replaced(path)) {
      *error = error_kind(errno);
      close_descriptor(descriptor);
      return -1;
    }
    struct stat fresh_st;
    int fresh = open_regular(path, O_RDWR | O_CREAT | O_EXCL, &fresh_st);
    // A writer that came after the unlink made the new file first.
    int fresh_locked = fresh >= 0 ? lock_writer(fresh, path, fresh_st, error) : 0;
    if (fresh_locked <= 0) {
      if (fresh_locked == 0) *error = sysfs_error_busy;
      if (fresh >= 0) drop_unlocked(fresh, path, fresh_locked < 0, *error);
      close_descriptor(descriptor);
      return -1;
    }
    close_descriptor(descriptor);
    return fresh;
  }
  *error = sysfs_error_busy;
  return -1;
}

sysfs_handle_t *posix_open(const char *path, open_mode_t mode, sysfs_error_t *error) {
  sysfs_error_t ignored;
  if (error == nullptr) error = &ignored;
  *error = sysfs_error_other;
  if (!valid_path(path)) return nullptr;
  int descriptor;
  struct stat read_status;
  if (mode != open_mode_read_only) forget_any_opened_status();
  switch (mode) {
    case open_mode_read_only: {
      descriptor = open_regular(path, O_RDONLY, &read_status);
      if (descriptor < 0) *error = error_kind(errno);
      // Read-ahead already covers a small file whole; the hint would be one
      // more system call for nothing.
      if (descriptor >= 0 && read_status.st_size > sequential_hint_bytes)
        posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
      break;
    }
    case open_mode_create_new:
    case open_mode_create_truncate:
    case open_mode_create_or_read_write: descriptor = open_writer(path, mode, error); break;
    default: return nullptr;
  }
  if (descriptor < 0) return nullptr;
  auto *file = new (std::nothrow) sysfs_handle_t;
  if (file == nullptr) {
    close_descriptor(descriptor);
    return nullptr;
  }
  file->system = descriptor;
  if (mode == open_mode_read_only) keep_opened_status(file, read_status);
  *error = sysfs_error_none;
  return file;
}

void posix_close(sysfs_handle_t *file) {
  if (file == nullptr) return;
  forget_opened_status(file);
  if (file->system >= 0) close_descriptor(int(file->system));
  file->system = -1;
  delete file;
}

bool posix_delete_file(const char *path) {
  forget_any_opened_status();
  return valid_path(path) && ::unlink(path) == 0;
}

bool posix_stat_handle(sysfs_handle_t *file, file_info_t *info) {
  struct stat st;
  if (file == nullptr || file->system < 0) return false;
  if (!take_opened_status(file, &st) && fstat(int(file->system), &st) != 0) return false;
  if (info != nullptr) fill_info(st, info);
  return true;
}

bool posix_stat_path(const char *path, file_info_t *info) {
  struct stat st;
  if (!valid_path(path) || ::stat(path, &st) != 0) return false;
  if (info != nullptr) fill_info(st, info);
  return true;
}

bool is_folder(const char *path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool posix_create_folder(const char *path) {
  if (!valid_path(path)) return false;
  if (::mkdir(path, 0777) == 0) return true;
  int error = errno;
  // Something of that name exists already: fine when it is a folder, but a
  // file in the way is not a created folder.
  if (error == EEXIST) return is_folder(path);
  if (error == EACCES || error == EPERM) {
    if (is_folder(path)) return true;
    msg_error("Create folder failed. Access denied. (%s)", path);
    return false;
  }
  return false;
}

bool posix_remove_folder(const char *path) { return valid_path(path) && ::rmdir(path) == 0; }

// Reads or writes the whole count, going on after short transfers and EINTR.
bool full_transfer(bool reading, int descriptor, uint8_t *buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n =
        reading ? ::read(descriptor, buffer + done, count - done) : ::write(descriptor, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool posix_copy(const char *source, const char *target, bool overwrite) {
  forget_any_opened_status();
  if (!valid_path(source) || !valid_path(target)) return false;
  struct stat st;
  int from = open_regular(source, O_RDONLY, &st);
  if (from < 0) return false;
  posix_fadvise(from, 0, 0, POSIX_FADV_SEQUENTIAL);
  int to = ::open(target, O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL), 0666);
  if (to < 0) {
    close_descriptor(from);
    return false;
  }
  uint64_t remaining = uint64_t(st.st_size);
  bool copied = true;
  if (remaining != 0) {
    uint32_t buffer_size = remaining < copy_buffer_bytes ? uint32_t(remaining) : copy_buffer_bytes;
    auto *buffer = static_cast<uint8_t *>(std::malloc(buffer_size));
    copied = buffer != nullptr;
    while (copied && remaining != 0) {
      uint32_t step = remaining < buffer_size ? uint32_t(remaining) : buffer_size;
      // A source that ends early is a failed copy, as is any error.
      copied = full_transfer(true, from, buffer, step) && full_transfer(false, to, buffer, step);
      remaining -= step;
    }
    std::free(buffer);
  }
  close_descriptor(from);
  close_descriptor(to);
  return copied;
}

void sync_folder_of(const char *path) {
  const char *slash = std::strrchr(path, '/');
  path_string_t folder;
  if (slash == nullptr)
    folder.assign(".");
  else if (!folder.assign(0, path, 0, slash == path ? 1u : uint32_t(slash - path)))
    return;
  int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  // Many file systems cannot fsync a folder, so errors are ignored.
  fsync(descriptor);
  close_descriptor(descriptor);
}

bool posix_move(const char *source, const char *target, uint32_t flags) {
  forget_any_opened_status();
  if (!valid_path(source) || !valid_path(target)) return false;
  if (flags & sysfs_move_write_through) {
    int descriptor = ::open(source, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return false;
    bool synced = fsync(descriptor) == 0;
    close_descriptor(descriptor);
    if (!synced) return false;
  }
  bool moved;
  if (flags & sysfs_move_replace) {
    moved = ::rename(source, target) == 0;
  } else {
    moved = ::renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0;
    if (!moved && (errno == EINVAL || errno == ENOSYS)) {
      // The file system cannot rename without replacing; look first instead.
      struct stat st;
      moved = ::lstat(target, &st) != 0 && errno == ENOENT && ::rename(source, target) == 0;
    }
  }
  if (moved && (flags & sysfs_move_write_through)) sync_folder_of(target);
  return moved;
}

std::unique_ptr<folder_listing_t> posix_list_folder(const char *path) {
  if (!valid_path(path)) return nullptr;
  DIR *folder = ::opendir(path[0] == 0 ? "." : path);
  if (folder == nullptr) return nullptr;
  auto listing = make_owned<folder_listing_t>();
  if (!listing) {
    ::closedir(folder);
    return nullptr;
  }
  for (;;) {
    errno = 0;
    dirent *entry = ::readdir(folder);
    if (entry == nullptr) {
      if (errno != 0) listing.reset();
      break;
    }
    const char *name = entry->d_name;
    if (!valid_path(name)) {
      listing.reset();
      break;
    }
    if (name[0] == '.' || name[0] == '@') continue;
    file_kind_t kind = file_kind_other;
    if (entry->d_type == DT_DIR) {
      kind = file_kind_folder;
    } else if (entry->d_type == DT_REG) {
      kind = file_kind_file;
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // A link counts as what it points at.
      struct stat st;
      if (::fstatat(dirfd(folder), name, &st, 0) == 0) kind = kind_of(st.st_mode);
    }
    if (kind == file_kind_other) continue;
    folder_entry_t *added = listing->entries.append_new();
    if (added == nullptr || !added->name.assign(name)) {
      listing.reset();
      break;
    }
    added->kind = kind;
  }
  ::closedir(folder);
  return listing;
}

bool posix_set_size(sysfs_handle_t *file, uint64_t size) {
  forget_any_opened_status();
  if (file == nullptr || file->system < 0 || size > uint64_t(INT64_MAX)) return false;
  for (;;) {
    if (::ftruncate(int(file->system), off_t(size)) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool posix_touch(sysfs_handle_t *file) {
  forget_any_opened_status();
  return file != nullptr && file->system >= 0 && ::futimens(int(file->system), nullptr) == 0;
}

io_request_t posix_write(sysfs_handle_t *file, const void *buffer, uint32_t size, uint64_t offset) {
  forget_any_opened_status();
  return io_pump_write(file, buffer, size, offset);
}

}  // namespace

int64_t sysfs_native_step(uint32_t type, intptr_t system, void *buffer, uint32_t size, uint64_t offset) {
  if (offset > uint64_t(INT64_MAX)) return sysfs_step_failed;
  int descriptor = int(system);
  ssize_t n = type == io_type_read ? ::pread(descriptor, buffer, size, off_t(offset))
                                   : ::pwrite(descriptor, buffer, size, off_t(offset));
  if (n >= 0) return int64_t(n);
  return errno == EINTR ? sysfs_step_interrupted : sysfs_step_failed;
}

const sysfs_io_t sysfs_io_native = {
    .start = io_pump_start,
    .stop = io_pump_stop,
    .open = posix_open,
    .close = posix_close,
    .delete_file = posix_delete_file,
    .read = io_pump_read,
    .write = posix_write,
    .is_done = io_pump_is_done,
    .wait = io_pump_wait,
    .release = io_pump_release,
    .stat_handle = posix_stat_handle,
    .stat_path = posix_stat_path,
    .create_folder = posix_create_folder,
    .remove_folder = posix_remove_folder,
    .copy = posix_copy,
    .move = posix_move,
    .list_folder = posix_list_folder,
    .set_size = posix_set_size,
    .touch = posix_touch,
    .lock_writer = posix_lock_writer,
    .same_file = posix_same_file,
    .unlink_replaced = posix_unlink_replaced,
};

}  // namespace vantor
