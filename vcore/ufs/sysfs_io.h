#pragma once

#include <sys/types.h>

#include <cerrno>

#include <cstdint>
#include <memory>

#include "vcore/ufs/fs_device.h"
#include "vcore/ufs/fs_file.h"

namespace vantor {

// An open file of the file service: the descriptor it holds, -1 once closed.
struct sysfs_handle_t {
  int descriptor = -1;
};

// errno of an open refused because another writer holds the file.
constexpr int sysfs_busy_error = EWOULDBLOCK;

// Flags of the move operation.
constexpr uint32_t sysfs_move_replace = 1;        // an existing target is replaced
constexpr uint32_t sysfs_move_write_through = 8;  // the data reaches the disk before the rename

// The file service: every call the system device makes to the operating
// system goes through this table. Paths are UTF-8 operating-system paths; one
// that is not valid UTF-8 fails. A test swaps an entry in a copy of the table
// to make one operation fail.
struct sysfs_io_t {
  bool (*start)();
  void (*stop)();
  // Modes 0-3 (read_only, create_new, create_truncate, create_or_read_write);
  // only regular files open. A mode that writes holds the file's writer lock
  // until close; while another open holds it, the open fails with errno
  // sysfs_busy_error before anything is truncated or unlinked.
  sysfs_handle_t *(*open)(const char *path, open_mode_t mode);
  void (*close)(sysfs_handle_t *file);
  bool (*delete_file)(const char *path);
  // Positioned transfers carried out by the io_pump thread; null when the
  // request could not be posted.
  io_request_t (*read)(sysfs_handle_t *file, void *buffer, uint32_t size, uint64_t offset);
  io_request_t (*write)(sysfs_handle_t *file, const void *buffer, uint32_t size, uint64_t offset);
  bool (*is_done)(io_request_t request);
  // True only when exactly the requested number of bytes moved; ends the request.
  bool (*wait)(io_request_t request);
  void (*release)(io_request_t request);
  bool (*stat_handle)(sysfs_handle_t *file, file_info_t *info);
  bool (*stat_path)(const char *path, file_info_t *info);
  bool (*create_folder)(const char *path);
  bool (*remove_folder)(const char *path);
  bool (*copy)(const char *source, const char *target, bool overwrite);
  bool (*move)(const char *source, const char *target, uint32_t flags);
  // Skips names that begin with "." or "@" and entries that are neither files
  // nor folders.
  std::unique_ptr<folder_listing_t> (*list_folder)(const char *path);
  bool (*set_size)(sysfs_handle_t *file, uint64_t size);
  // Sets the modification time of an open file to now, as a write would,
  // without changing a byte of it.
  bool (*touch)(sysfs_handle_t *file);
  // The steps inside a write-mode open, each a call of its own so that a test
  // can fail or crash at it; the open makes them through the process-wide
  // table when one is set, so a wrapping table sees them. Takes the writer's
  // lock of `path`, open as `descriptor` (false with errno sysfs_busy_error
  // while another writer holds it).
  bool (*lock_writer)(const char *path, int descriptor);
  // Whether `path` still names the locked file: a writer that held it may
  // have renamed another file over the path, or removed it, meanwhile.
  bool (*same_file)(const char *path, uint64_t device, uint64_t inode);
  // Removes the old file of a create_truncate open, under its lock, to make
  // way for the new one.
  bool (*unlink_replaced)(const char *path);
};

// The table on POSIX calls.
extern const sysfs_io_t sysfs_io_posix;
// The process-wide file service; set by start-up before the system device is
// made and cleared by shut-down after it is gone.
extern const sysfs_io_t *sysfs_io;

// The positioned read and write that the pump issues; a test may replace them
// to make transfers short, interrupted or failing.
extern ssize_t (*sysfs_pread)(int descriptor, void *buffer, size_t size, off_t offset);
extern ssize_t (*sysfs_pwrite)(int descriptor, const void *buffer, size_t size, off_t offset);

constexpr uint32_t io_type_read = 1;
constexpr uint32_t io_type_write = 2;

// Moves `size` bytes at `offset`, going on after short transfers and
// interruptions until done, the file ends (reads) or the system refuses.
// False when nothing could be moved because of an error; `moved` tells how
// much did.
bool sysfs_transfer(uint32_t type, int descriptor, void *buffer, uint32_t size, uint64_t offset, uint32_t *moved);

// A modification time in whole seconds since 1970 as file_info_t keeps it;
// times before 1970 count as unknown (0).
uint64_t sysfs_modification_time(int64_t seconds);

}  // namespace vantor
