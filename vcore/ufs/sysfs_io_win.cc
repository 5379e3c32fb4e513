// The file service on Windows: UTF-16 paths, share modes in place of the
// writer's lock, and handles opened for overlapped transfers and bound to the
// pump's completion port.

#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <new>

#include "vcore/collections/arrays/arrays_base_impl.h"
#include "vcore/collections/strings/string.h"
#include "vcore/collections/traits/make_owned.h"
#include "vcore/log/message.h"
#include "vcore/thread/cpu_io.h"
#include "vcore/ufs/io_pump.h"
#include "vcore/ufs/io_pump_win.h"
#include "vcore/ufs/sysfs_io.h"
#include "vcore/ufs/sysfs_io_win.h"
#include "vcore/unicode/utf.h"

// The status of the last failed call, which tells apart the reasons that
// GetLastError folds into one (ERROR_ACCESS_DENIED).
extern "C" NTSTATUS NTAPI RtlGetLastNtStatus(void);

namespace vantor {

namespace {

constexpr NTSTATUS status_delete_pending = NTSTATUS(0xC0000056);

constexpr DWORD copy_buffer_bytes = 16384;
// CreateDirectoryW takes at most MAX_PATH - 12 characters without the prefix;
// past that every path gets it, so all calls agree on one limit.
constexpr uint32_t longest_plain_path = MAX_PATH - 12;
// How long a replacing move waits for readers of its target to close it, by
// the clock: counted in pauses it took 2.7 to 3.5 s, as a pause lasts longer
// than asked.
constexpr uint64_t move_wait_ms = 2000;
constexpr DWORD move_pause_ms = 10;

// Readers let everybody in: they never refuse a writer, and sharing delete
// lets a commit rename over a file they hold where the system allows it.
constexpr DWORD reader_share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Writers let others read but not write: the second writer is refused with
// ERROR_SHARING_VIOLATION, the one-writer rule. Sharing delete lets the
// atomic buffer be renamed or deleted while its writer still holds it.
constexpr DWORD writer_share = FILE_SHARE_READ | FILE_SHARE_DELETE;

using wide_t = array_dyn_t<uint16_t>;

const wchar_t *wide(const wide_t &text) { return reinterpret_cast<const wchar_t *>(text.data); }

// A UTF-8 path as the system takes it: UTF-16, backslashes, and beyond
// longest_plain_path the "\\?\" form of the full path, which the system
// takes without its length limit. Text that does not convert is refused
// with the conversion's own message.
bool wide_path(wide_t &out, const char *path) {
  if (!utf8_to_utf16(out, path)) return false;
  for (uint16_t &unit : out)
    if (unit == '/') unit = '\\';
  if (out.count - 1 <= longest_plain_path) return true;
  DWORD needed = GetFullPathNameW(wide(out), 0, nullptr, nullptr);
  wide_t full;
  if (needed == 0 || !full.reserve(needed + 8)) return false;
  static const wchar_t prefix[] = L"\\\\?\\";
  static const wchar_t unc_prefix[] = L"\\\\?\\UNC";
  const wchar_t *chosen = prefix;
  DWORD got = GetFullPathNameW(wide(out), needed, reinterpret_cast<wchar_t *>(full.data + 8), nullptr);
  if (got == 0 || got >= needed) return false;
  const uint16_t *body = full.data + 8;
  // "\\server\share" becomes "\\?\UNC\server\share".
  if (body[0] == '\\' && body[1] == '\\') {
    chosen = unc_prefix;
    body += 1;
    got -= 1;
  }
  out.count = 0;
  if (!out.reserve(got + 9)) return false;
  for (const wchar_t *p = chosen; *p != 0; ++p) out.append(uint16_t(*p));
  for (DWORD i = 0; i <= got; ++i) out.append(body[i]);
  return true;
}

// Whether the name is taken by a file that was deleted while somebody still
// holds it: it stays until the last handle closes, and every open or rename
// meanwhile is refused as access denied. Asked right after the failed call.
bool delete_pending(DWORD error) {
  return error == ERROR_ACCESS_DENIED && RtlGetLastNtStatus() == status_delete_pending;
}

sysfs_error_t error_kind(DWORD error) {
  if (delete_pending(error)) return sysfs_error_busy;
  switch (error) {
    case ERROR_SUCCESS: return sysfs_error_none;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return sysfs_error_busy;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return sysfs_error_exists;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return sysfs_error_not_found;
    default: return sysfs_error_other;
  }
}

file_kind_t kind_of(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return file_kind_folder;
  if (attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL)) return file_kind_file;
  return file_kind_other;
}

// 100-nanosecond steps since 1601 to whole seconds since 1970; 0 stays unknown.
uint64_t seconds_of(FILETIME time) {
  uint64_t ticks = (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  if (ticks == 0) return 0;
  return sysfs_modification_time(int64_t(ticks / 10000000) - 11644473600LL);
}

void fill_info(DWORD attributes, FILETIME last_write, DWORD size_high, DWORD size_low, file_info_t *info) {
  info->kind = kind_of(attributes);
  info->modification_time = seconds_of(last_write);
  info->size = (uint64_t(size_high) << 32) | size_low;
}

HANDLE system_of(const sysfs_handle_t *file) { return reinterpret_cast<HANDLE>(file->system); }

HANDLE create(const char *path, DWORD access, DWORD share, DWORD creation, DWORD flags, sysfs_error_t *error) {
  wide_t name;
  if (!wide_path(name, path)) {
    *error = sysfs_error_other;
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = CreateFileW(wide(name), access, share, nullptr, creation, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) *error = error_kind(GetLastError());
  return handle;
}

// Writers first try to make the file new. create_truncate then opens the old
// file under its share mode and cuts it in place: deleting it first, as a
// plain Windows program would, would remove a file another writer holds,
// since writers share delete.
HANDLE open_writer(const char *path, open_mode_t mode, DWORD flags, sysfs_error_t *error) {
  // No DELETE access: a reader that does not share delete (the C runtime's,
  // for one) could not open the file while we write it. Renaming the open
  // buffer needs only our share of delete.
  constexpr DWORD access = GENERIC_READ | GENERIC_WRITE;
  HANDLE handle = create(path, access, writer_share, CREATE_NEW, flags, error);
  if (handle != INVALID_HANDLE_VALUE || *error != sysfs_error_exists || mode == open_mode_create_new) return handle;
  handle = create(path, access, writer_share, OPEN_EXISTING, flags, error);
  if (handle == INVALID_HANDLE_VALUE || mode != open_mode_create_truncate) return handle;
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    *error = sysfs_error_other;
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

sysfs_handle_t *win_open(const char *path, open_mode_t mode, sysfs_error_t *error) {
  sysfs_error_t ignored;
  if (error == nullptr) error = &ignored;
  *error = sysfs_error_other;
  constexpr DWORD flags = FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL;
  HANDLE handle;
  switch (mode) {
    case open_mode_read_only:
      handle = create(path, GENERIC_READ, reader_share, OPEN_EXISTING, flags | FILE_FLAG_SEQUENTIAL_SCAN, error);
      break;
    case open_mode_create_new:
    case open_mode_create_truncate:
    case open_mode_create_or_read_write: handle = open_writer(path, mode, flags, error); break;
    default: return nullptr;
  }
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // Consoles, pipes and other devices are no files of ours; folders never
  // open without FILE_FLAG_BACKUP_SEMANTICS.
  if (GetFileType(handle) != FILE_TYPE_DISK || !io_pump_bind(handle)) {
    *error = sysfs_error_other;
    CloseHandle(handle);
    return nullptr;
  }
  auto *file = new (std::nothrow) sysfs_handle_t;
  if (file == nullptr) {
    CloseHandle(handle);
    return nullptr;
  }
  file->system = reinterpret_cast<intptr_t>(handle);
  *error = sysfs_error_none;
  return file;
}

void win_close(sysfs_handle_t *file) {
  if (file == nullptr) return;
  if (system_of(file) != INVALID_HANDLE_VALUE) CloseHandle(system_of(file));
  file->system = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
  delete file;
}

bool win_delete_file(const char *path) {
  wide_t name;
  return wide_path(name, path) && DeleteFileW(wide(name)) != 0;
}

bool win_stat_handle(sysfs_handle_t *file, file_info_t *info) {
  BY_HANDLE_FILE_INFORMATION found;
  if (file == nullptr || system_of(file) == INVALID_HANDLE_VALUE ||
      !GetFileInformationByHandle(system_of(file), &found) || GetFileType(system_of(file)) != FILE_TYPE_DISK)
    return false;
  if (info != nullptr)
    fill_info(found.dwFileAttributes, found.ftLastWriteTime, found.nFileSizeHigh, found.nFileSizeLow, info);
  return true;
}

bool win_stat_path(const char *path, file_info_t *info) {
  // The path is searched for as it is: a wildcard in it would find others.
  if (std::strpbrk(path, "*?") != nullptr) return false;
  wide_t name;
  if (!wide_path(name, path)) return false;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide(name), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  if (info != nullptr)
    fill_info(found.dwFileAttributes, found.ftLastWriteTime, found.nFileSizeHigh, found.nFileSizeLow, info);
  return true;
}

bool win_create_folder(const char *path) {
  size_t length = std::strlen(path);
  // A bare drive name is there already.
  if (length != 0 && path[length - 1] == ':') return true;
  wide_t name;
  if (!wide_path(name, path)) return false;
  if (CreateDirectoryW(wide(name), nullptr)) return true;
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) return true;
  if (error == ERROR_ACCESS_DENIED) {
    DWORD attributes = GetFileAttributesW(wide(name));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    msg_error("Create folder failed. Access denied. (%s)", path);
  }
  return false;
}

bool win_remove_folder(const char *path) {
  wide_t name;
  return wide_path(name, path) && RemoveDirectoryW(wide(name)) != 0;
}

bool read_some(HANDLE file, void *buffer, DWORD size, DWORD *got) { return ReadFile(file, buffer, size, got, nullptr); }

bool write_all(HANDLE file, const uint8_t *bytes, DWORD size) {
  while (size != 0) {
    DWORD put = 0;
    if (!WriteFile(file, bytes, size, &put, nullptr) || put == 0) return false;
    bytes += put;
    size -= put;
  }
  return true;
}

bool win_copy(const char *source, const char *target, bool overwrite) {
  sysfs_error_t ignored;
  HANDLE from = create(source, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, &ignored);
  if (from == INVALID_HANDLE_VALUE) return false;
  HANDLE to = create(target, GENERIC_WRITE, FILE_SHARE_WRITE, overwrite ? CREATE_ALWAYS : CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, &ignored);
  if (to == INVALID_HANDLE_VALUE) {
    CloseHandle(from);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool copied = GetFileInformationByHandle(from, &info) != 0;
  uint64_t remaining = copied ? (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow : 0;
  if (copied && remaining != 0) {
    DWORD buffer_size = remaining < copy_buffer_bytes ? DWORD(remaining) : copy_buffer_bytes;
    auto *buffer = static_cast<uint8_t *>(HeapAlloc(GetProcessHeap(), 0, buffer_size));
    copied = buffer != nullptr;
    while (copied && remaining != 0) {
      DWORD step = remaining < buffer_size ? DWORD(remaining) : buffer_size;
      DWORD got = 0;
      // A source that ends early is a failed copy, as is any error.
      copied = read_some(from, buffer, step, &got) && got != 0 && write_all(to, buffer, got);
      remaining -= got;
    }
    if (buffer != nullptr) HeapFree(GetProcessHeap(), 0, buffer);
  }
  CloseHandle(from);
  CloseHandle(to);
  return copied;
}

// Whether a replacing move was refused for a while only: a reader holds the
// target (error 5, or 32 when it does not share delete), or the target was
// deleted and its last holder has not closed it yet. A read-only file or a
// folder refuses the same way for good.
bool target_busy(DWORD error, const wide_t &target) {
  if (error == ERROR_SHARING_VIOLATION || delete_pending(error)) return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  DWORD attributes = GetFileAttributesW(wide(target));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Gone meanwhile (the next try may well succeed), or deleted and held.
    DWORD why = GetLastError();
    return why == ERROR_FILE_NOT_FOUND || delete_pending(why);
  }
  return !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
}

bool win_move(const char *source, const char *target, uint32_t flags) {
  wide_t from, to;
  if (!wide_path(from, source) || !wide_path(to, target)) return false;
  // Readers are brief, so a replacing move waits for them a while before it
  // fails.
  bool waiting = false;
  uint64_t deadline = 0;
  for (;;) {
    if (MoveFileExW(wide(from), wide(to), flags)) return true;
    if (!(flags & sysfs_move_replace) || !target_busy(GetLastError(), to)) return false;
    uint64_t now = cpu_io.tick_count();
    if (!waiting) deadline = now + move_wait_ms;
    waiting = true;
    if (now >= deadline) return false;
    Sleep(move_pause_ms);
  }
}

std::unique_ptr<folder_listing_t> win_list_folder(const char *path) {
  string_dyn_t pattern;
  if (!(path[0] == 0 ? pattern.assign("*") : pattern.format("%s/*", path))) return nullptr;
  wide_t name;
  if (!wide_path(name, pattern.c_str())) return nullptr;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wide(name), &found);
  if (search == INVALID_HANDLE_VALUE) return nullptr;
  auto listing = make_owned<folder_listing_t>();
  string_dyn_t entry_name;
  while (listing) {
    if (!utf16_to_utf8(entry_name, reinterpret_cast<const uint16_t *>(found.cFileName), MAX_PATH)) {
      listing.reset();
      break;
    }
    const char *text = entry_name.c_str();
    file_kind_t kind = kind_of(found.dwFileAttributes);
    if (text[0] != '.' && text[0] != '@' && kind != file_kind_other) {
      folder_entry_t *added = listing->entries.append_new();
      if (added == nullptr || !added->name.assign(text)) {
        listing.reset();
        break;
      }
      added->kind = kind;
    }
    if (!FindNextFileW(search, &found)) {
      if (GetLastError() != ERROR_NO_MORE_FILES) listing.reset();
      break;
    }
  }
  FindClose(search);
  return listing;
}

bool win_set_size(sysfs_handle_t *file, uint64_t size) {
  if (file == nullptr || system_of(file) == INVALID_HANDLE_VALUE || size > uint64_t(INT64_MAX)) return false;
  LARGE_INTEGER at;
  at.QuadPart = LONGLONG(size);
  return SetFilePointerEx(system_of(file), at, nullptr, FILE_BEGIN) && SetEndOfFile(system_of(file));
}

// The handle may be a reader's, and setting a time takes FILE_WRITE_ATTRIBUTES
// (Wine does not check, Windows does), so the time is set through a second
// handle on the same file that asks for that right alone: with no right to the
// data, no share mode refuses it.
bool win_touch(sysfs_handle_t *file) {
  if (file == nullptr || system_of(file) == INVALID_HANDLE_VALUE) return false;
  HANDLE attributes = ReOpenFile(system_of(file), FILE_WRITE_ATTRIBUTES, reader_share, 0);
  if (attributes == INVALID_HANDLE_VALUE) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  bool set = sysfs_set_file_time(attributes, nullptr, nullptr, &now) != 0;
  CloseHandle(attributes);
  return set;
}

// The share modes hold the one-writer rule on Windows: a write-mode open that
// got its handle already owns the file, no other writer can have renamed
// anything over it, and the old file of create_truncate is cut in place.
// The open does not call these steps; they answer as the rule holds.
bool win_lock_writer(const char *, const sysfs_handle_t *, sysfs_error_t *) { return true; }
bool win_same_file(const char *, uint64_t, uint64_t) { return true; }
bool win_unlink_replaced(const char *path) { return win_delete_file(path); }

}  // namespace

BOOL(WINAPI *sysfs_set_file_time)(HANDLE, const FILETIME *, const FILETIME *, const FILETIME *) = SetFileTime;

// A synchronous positioned transfer on an overlapped handle, for callers that
// go around the pump.
int64_t sysfs_native_step(uint32_t type, intptr_t system, void *buffer, uint32_t size, uint64_t offset) {
  HANDLE file = reinterpret_cast<HANDLE>(system);
  OVERLAPPED overlapped{};
  overlapped.Offset = DWORD(offset);
  overlapped.OffsetHigh = DWORD(offset >> 32);
  // An event with its low bit set keeps the completion out of the port.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) return sysfs_step_failed;
  overlapped.hEvent = reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(event) | 1);
  BOOL started = type == io_type_read ? ReadFile(file, buffer, size, nullptr, &overlapped)
                                      : WriteFile(file, buffer, size, nullptr, &overlapped);
  DWORD moved = 0;
  bool done = (started || GetLastError() == ERROR_IO_PENDING) && GetOverlappedResult(file, &overlapped, &moved, TRUE);
  DWORD error = done ? ERROR_SUCCESS : GetLastError();
  CloseHandle(event);
  if (done) return int64_t(moved);
  return error == ERROR_HANDLE_EOF ? 0 : sysfs_step_failed;
}

const sysfs_io_t sysfs_io_native = {
    .start = io_pump_start,
    .stop = io_pump_stop,
    .open = win_open,
    .close = win_close,
    .delete_file = win_delete_file,
    .read = io_pump_read,
    .write = io_pump_write,
    .is_done = io_pump_is_done,
    .wait = io_pump_wait,
    .release = io_pump_release,
    .stat_handle = win_stat_handle,
    .stat_path = win_stat_path,
    .create_folder = win_create_folder,
    .remove_folder = win_remove_folder,
    .copy = win_copy,
    .move = win_move,
    .list_folder = win_list_folder,
    .set_size = win_set_size,
    .touch = win_touch,
    .lock_writer = win_lock_writer,
    .same_file = win_same_file,
    .unlink_replaced = win_unlink_replaced,
};

}  // namespace vantor
