#pragma once

#include <cstdint>
#include <memory>

#include "vcore/ufs/fs_device.h"
#include "vcore/ufs/fs_file.h"

namespace vantor {

// An open file of the file service. What `system` holds belongs to the
// platform's table (a descriptor, a handle); -1 once closed. Shared code
// never looks inside.
struct sysfs_handle_t {
  intptr_t system = -1;
};

// Why an open failed, in the words both platforms share.
enum sysfs_error_t : int {
  sysfs_error_none = 0,
  sysfs_error_busy,       // another writer holds the file
  sysfs_error_exists,     // create_new on a file that is there
  sysfs_error_not_found,  // the file or a folder on its way is missing
  sysfs_error_other,
};

// The error that fs_device_t::open reports for a file another writer holds.
constexpr int sysfs_busy_error = sysfs_error_busy;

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
  // until close; while another open holds it, the open fails with
  // sysfs_error_busy before anything is truncated or unlinked. A failed open
  // stores its reason in `error` when that is not null.
  sysfs_handle_t *(*open)(const char *path, open_mode_t mode, sysfs_error_t *error);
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
  // lock of `path`, open as `file` (false with sysfs_error_busy while another
  // writer holds it, another reason otherwise).
  bool (*lock_writer)(const char *path, const sysfs_handle_t *file, sysfs_error_t *error);
  // Whether `path` still names the locked file: a writer that held it may
  // have renamed another file over the path, or removed it, meanwhile.
  bool (*same_file)(const char *path, uint64_t device, uint64_t inode);
  // Removes the old file of a create_truncate open, under its lock, to make
  // way for the new one.
  bool (*unlink_replaced)(const char *path);
};

// The table on the calls of the platform this is built for.
extern const sysfs_io_t sysfs_io_native;
// The process-wide file service; set by start-up before the system device is
// made and cleared by shut-down after it is gone.
extern const sysfs_io_t *sysfs_io;

constexpr uint32_t io_type_read = 1;
constexpr uint32_t io_type_write = 2;

// What one step of a transfer answers besides a count of bytes.
constexpr int64_t sysfs_step_failed = -1;
constexpr int64_t sysfs_step_interrupted = -2;  // worth repeating as it was

// One positioned read or write as the platform makes it: the bytes moved (0
// at the end of a file being read), or one of the answers above. A test may
// replace it to make transfers short, interrupted or failing, and call the
// platform's own through sysfs_native_step.
extern int64_t (*sysfs_transfer_step)(uint32_t type, intptr_t system, void *buffer, uint32_t size, uint64_t offset);
int64_t sysfs_native_step(uint32_t type, intptr_t system, void *buffer, uint32_t size, uint64_t offset);

// Moves `size` bytes at `offset` through sysfs_transfer_step, going on after
// short transfers and interruptions until done, the file ends (reads) or the
// system refuses. False when nothing could be moved because of an error;
// `moved` tells how much did.
bool sysfs_transfer(uint32_t type, intptr_t system, void *buffer, uint32_t size, uint64_t offset, uint32_t *moved);

// A modification time in whole seconds since 1970 as file_info_t keeps it;
// times before 1970 count as unknown (0).
uint64_t sysfs_modification_time(int64_t seconds);

}  // namespace vantor
