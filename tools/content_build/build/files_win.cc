// The file service on Windows. Every file is opened sharing read, write and
// delete, so that another process's rename or delete is never refused
// because this one looks.
#include <windows.h>
#include <winioctl.h>

#include <cstring>

#include "tools/content_build/build/files.h"
#include "tools/content_build/build/message.h"
#include "tools/content_build/scan/file_facts_win.h"

namespace {

// Passed as the share mode of every CreateFileW in this file except the one in make_junction,
// which opens its folder sharing nothing.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Reports on standard error as "cannot <what> <path>: <text system_words gives for code>", with
// the path passed through printable so control bytes and malformed UTF-8 show escaped.
void say_cannot(const char *what, const std::string &path, DWORD code) {
  say_error("cannot " + std::string(what) + " " + printable(path) + ": " + system_words(code));
}

// The process id keeps two processes writing the same output off one temporary name; e.g.
// "out/a.txt" in process 4120 is staged as "out/a.txt.4120.tmp", in the target's own folder, so
// the later rename stays within one volume.
std::string temporary_beside(const std::string &path) {
  return path + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
}

// WriteFile takes a DWORD count, so each call asks for at most 1 GiB (1 << 30 bytes), and the loop
// moves on by what was really written; a call that fails or writes nothing ends it with false,
// leaving the last error for the caller to read.
bool write_whole(HANDLE file, const char *data, size_t size) {
  while (size > 0) {
    DWORD done = 0;
    DWORD piece = DWORD(std::min<size_t>(size, 1u << 30));
    if (!WriteFile(file, data, piece, &done, nullptr) || done == 0) return false;
    data += done;
    size -= done;
  }
  return true;
}

// Writes `data` to a new file at `temp`; the error code, or 0.
DWORD write_new(const std::string &temp, const std::string &data) {
  HANDLE file =
      CreateFileW(wide(temp).c_str(), GENERIC_WRITE, share_all, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  // The write's error is read before CloseHandle runs; the close's own error is kept only when the
  // write succeeded, so the first failure is the one returned.
  DWORD error = write_whole(file, data.data(), data.size()) ? 0 : GetLastError();
  if (!CloseHandle(file) && error == 0) error = GetLastError();
  // A partly written temporary is removed, so a failed write leaves nothing beside the target.
  if (error != 0) DeleteFileW(wide(temp).c_str());
  return error;
}

// Absolute, UTF-8 with '/', without the \\?\ of the system's final names.
std::string plain_final_name(const std::wstring &name) {
  // E.g. "\\?\UNC\server\share\x" becomes "\\server\share\x" and "\\?\C:\dir" becomes "C:\dir";
  // the UNC form is tested first because it also begins with "\\?\".
  std::wstring path = name;
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    path = L"\\\\" + path.substr(8);
  } else if (path.compare(0, 4, L"\\\\?\\") == 0) {
    path = path.substr(4);
  }
  return narrow(path);
}

// True for a drive letter followed by a separator ("C:/x", "C:\x") and for two leading separators
// (a share); "C:x" and "/x" count as relative, so resolved_path puts the working folder in front
// of them.
bool is_absolute(const std::string &path) {
  return (path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\')) ||
         (path.size() >= 2 && (path[0] == '/' || path[0] == '\\') && (path[1] == '/' || path[1] == '\\'));
}

// The layout of a symbolic link's or junction's reparse data, as the system
// documents it: the tag and lengths, then the names.
struct link_data_t {
  // Tag, data length and reserved make an 8-byte prefix, then four byte offset/length pairs for
  // the two names, 16 bytes in all; the offsets count from the first byte after this header (or
  // after a symbolic link's flags word), as try_read_link and make_junction use them.
  ULONG tag;
  USHORT data_length;
  USHORT reserved;
  USHORT substitute_offset;
  USHORT substitute_length;
  USHORT print_offset;
  USHORT print_length;
};

}  // namespace

// Reads 64 KiB at a time until ReadFile reports zero bytes, the end of the file. `data` is cleared
// only once the open succeeds, so a file that cannot be opened leaves the caller's buffer as it
// was, while a read error returns false with what was read so far.
bool try_read_file(const std::string &path, std::string &data) {
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  data.clear();
  char buffer[65536];
  bool ok = true;
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      ok = false;
      break;
    }
    if (n == 0) break;
    data.append(buffer, n);
  }
  CloseHandle(file);
  return ok;
}

// The new content goes to a temporary beside `path` and is then renamed over it with
// MOVEFILE_REPLACE_EXISTING, so `path` never holds a half-written content. On either failure the
// temporary is gone and one error is reported, naming the temporary when the write failed and the
// target when the rename did.
bool write_atomic(const std::string &path, const std::string &data) {
  std::string temp = temporary_beside(path);
  DWORD error = write_new(temp, data);
  if (error != 0) {
    say_cannot("write", temp, error);
    return false;
  }
  if (!MoveFileExW(wide(temp).c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    // Taken before DeleteFileW, which would set a last error of its own.
    error = GetLastError();
    DeleteFileW(wide(temp).c_str());
    say_cannot("write", path, error);
    return false;
  }
  return true;
}

// Any failure, a missing file included, is ignored and not reported.
void unlink_quietly(const std::string &path) { DeleteFileW(wide(path).c_str()); }

bool is_folder(const std::string &path) {
  file_facts_t facts;
  return path_facts(path, true, facts) && facts.folder;
}

bool is_link(const std::string &path) {
  file_facts_t facts;
  return path_facts(path, false, facts) && facts.link;
}

// Any attributes at all mean the name exists; every failure, not found or access denied alike,
// reads as absent, with no message.
bool exists_quietly(const std::string &path) {
  return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Windows runs any regular file it is asked to; whether it is a program shows when it starts.
bool is_executable_file(const std::string &path) {
  file_facts_t facts;
  return path_facts(path, true, facts) && !facts.folder;
}

// GetFinalPathNameByHandleW gives the normalized final name of what the open handle refers to. The
// 32768 wide characters cover the longest extended-length path; on success it returns the length
// without the terminating NUL, and when the buffer is too small it returns the size it needs, so 0
// and any value at or above the buffer size are both failures.
bool try_real_path(const std::string &path, std::string &real) {
  HANDLE handle = open_for_facts(path, true);
  if (handle == INVALID_HANDLE_VALUE) return false;
  std::wstring name(32768, L'\0');
  DWORD size = GetFinalPathNameByHandleW(handle, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  if (size == 0 || size >= name.size()) return false;
  name.resize(size);
  real = plain_final_name(name);
  return true;
}

// The reparse data is read into a buffer of the largest size the system allows, and the header is
// copied out with memcpy because a char buffer gives no alignment for link_data_t. The target
// returned is the print name, not the substitute name.
bool try_read_link(const std::string &path, std::string &target) {
  HANDLE handle = open_for_facts(path, false);
  if (handle == INVALID_HANDLE_VALUE) return false;
  std::vector<char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  bool ok = DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(), DWORD(buffer.size()), &size,
                            nullptr) != 0;
  CloseHandle(handle);
  if (!ok || size < sizeof(link_data_t)) return false;
  link_data_t head;
  std::memcpy(&head, buffer.data(), sizeof head);
  // A symbolic link's names follow a flags word; a junction's follow at once.
  size_t names;
  if (head.tag == IO_REPARSE_TAG_SYMLINK) {
    names = sizeof head + sizeof(ULONG);
  } else if (head.tag == IO_REPARSE_TAG_MOUNT_POINT) {
    names = sizeof head;
  } else {
    return false;
  }
  // The print name must lie wholly within the bytes returned; e.g. for a junction `names` is 16,
  // so print_offset 40 with print_length 30 needs `size` of at least 86.
  if (names + head.print_offset + head.print_length > size) return false;
  // print_length counts bytes; a wchar_t is 2 bytes on Windows, so 30 bytes make 15 characters.
  std::wstring print(head.print_length / sizeof(wchar_t), L'\0');
  std::memcpy(print.data(), buffer.data() + names + head.print_offset, head.print_length);
  target = narrow(print);
  return true;
}

// Two paths name one file when both lookups succeed and both the file index and the volume match;
// a failed lookup on either side means they are not the same.
bool same_file(const std::string &a, const std::string &b) {
  file_facts_t fa, fb;
  return path_facts(a, true, fa) && path_facts(b, true, fb) && fa.index == fb.index && fa.volume == fb.volume;
}

std::string working_folder() {
  // The first call returns the size needed, counting the terminating NUL; the second returns the
  // length without it. A folder changed to a longer one between the calls makes length >= size,
  // and "." is returned.
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring here(size, L'\0');
  DWORD length = GetCurrentDirectoryW(size, here.data());
  if (length == 0 || length >= size) return ".";
  here.resize(length);
  std::string path = narrow(here);
  // A trailing '/' is dropped, except from a three-character root such as "C:/", which stays
  // whole.
  if (path.size() > 3 && path.back() == '/') path.pop_back();
  return path;
}

// Resolves the longest leading part that exists and appends the rest as it was given. E.g. for
// "C:/a/link/new/x" where "new" does not exist, the lookups of ".../new/x" and ".../new" fail,
// rest becomes "/new/x", and if "C:/a/link" resolves to "D:/t" the result is "D:/t/new/x".
std::string resolved_path(const std::string &path) {
  std::string absolute = is_absolute(path) ? path : working_folder() + "/" + path;
  for (char &c : absolute)
    if (c == '\\') c = '/';
  std::string existing = absolute, rest, real;
  while (!try_real_path(existing, real)) {
    size_t cut = existing.find_last_of('/');
    // A cut at position 2 or before means only the drive root ("C:/") or the "//" of a share is
    // left, and the absolute path comes back unresolved.
    if (cut == std::string::npos || cut <= 2) return absolute;
    std::string part = existing.substr(cut + 1);
    // Empty parts, from "//" or a trailing '/', and "." are dropped; ".." is kept as written.
    if (!part.empty() && part != ".") rest = "/" + part + rest;
    existing = existing.substr(0, cut);
  }
  if (!real.empty() && real.back() == '/') real.pop_back();
  return real + rest;
}

std::string own_program_path() {
  std::wstring name(32768, L'\0');
  // With nullptr, GetModuleFileNameW names the running program; a result that fills the buffer may
  // be cut short, so it counts as a failure, and every failure gives "".
  DWORD size = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
  if (size == 0 || size >= name.size()) return "";
  name.resize(size);
  std::string real;
  return try_real_path(narrow(name), real) ? real : "";
}

std::string program_file(const std::string &name) { return name + ".exe"; }

// The first call returns the size needed, counting the terminating NUL, and 0 when PATH is unset,
// which gives no folders at all.
std::vector<std::string> search_folders() {
  std::vector<std::string> out;
  DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return out;
  std::wstring value(size, L'\0');
  DWORD length = GetEnvironmentVariableW(L"PATH", value.data(), size);
  if (length == 0 || length >= size) return out;
  value.resize(length);
  std::string folders = narrow(value);
  // Splits on ';'; an empty entry stands for ".", e.g. "C:/bin;;D:/x;" gives "C:/bin", ".", "D:/x"
  // and "." (the last from the trailing ';', since the loop also runs at the end of the string).
  for (size_t at = 0; at <= folders.size();) {
    size_t end = folders.find(';', at);
    if (end == std::string::npos) end = folders.size();
    out.push_back(end > at ? folders.substr(at, end - at) : ".");
    at = end + 1;
  }
  return out;
}

// Creates each ancestor in turn, starting after the drive or share. E.g. "C:/a/b" makes "C:/a"
// then "C:/a/b", and "//srv/sh/a" starts at index 9 and makes only "//srv/sh/a". A part that
// already exists, or that is a folder, passes.
bool make_folders(const std::string &path) {
  // After the drive ("C:/") or the share ("//server/share/").
  size_t first = path.size() >= 3 && path[1] == ':' ? 3 : 1;
  if (path.compare(0, 2, "//") == 0) {
    size_t server = path.find('/', 2);
    size_t share = server == std::string::npos ? std::string::npos : path.find('/', server + 1);
    first = share == std::string::npos ? path.size() : share + 1;
  }
  for (size_t at = first; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (!CreateDirectoryW(wide(part).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS && !is_folder(part)) {
      say_cannot("make the folder", part, GetLastError());
      return false;
    }
  }
  // A name that already exists as a file passes the loop through ERROR_ALREADY_EXISTS, so this
  // last check is what reports it, with ERROR_DIRECTORY.
  if (!is_folder(path)) {
    say_cannot("make the folder", path, ERROR_DIRECTORY);
    return false;
  }
  return true;
}

// Entries are appended to `entries`, not put in its place. A directory that is also a reparse
// point (a junction or a link to a folder) is listed with folder set to false.
bool try_list_folder(const std::string &path, std::vector<folder_entry_t> &entries) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileExW(wide(path + "/*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  do {
    std::string name = narrow(found.cFileName, wcslen(found.cFileName));
    // `continue` in a do-while jumps to the loop condition, so skipping "." and ".." still calls
    // FindNextFileW.
    if (name == "." || name == "..") continue;
    bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                  (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    entries.push_back({name, folder});
  } while (FindNextFileW(find, &found) || !(ok = GetLastError() == ERROR_NO_MORE_FILES));
  FindClose(find);
  return ok;
}

std::set<std::string> names_in(const std::string &folder) {
  std::vector<folder_entry_t> entries;
  std::set<std::string> names;
  // A folder that cannot be listed, or whose listing stops part way, gives an empty set, as an
  // empty folder does.
  if (try_list_folder(folder, entries))
    for (const folder_entry_t &entry : entries) names.insert(entry.name);
  return names;
}

bool try_path_status(const std::string &path, path_status_t &status) {
  file_facts_t own, seen;
  if (!path_facts(path, false, own)) return false;
  seen = own;
  // Only a link gets a second lookup with true; for anything else both sets of facts are the same,
  // and a failed second lookup fails the whole call.
  if (own.link && !path_facts(path, true, seen)) return false;
  status = {};
  status.link = own.link;
  // A link is reported as a link and never as a folder; regular, link count, change time and
  // identity come from the second lookup.
  status.folder = seen.folder && !own.link;
  status.regular = !seen.folder;
  status.links = seen.links;
  status.changed = seen.changed;
  // E.g. index 42 on volume 7, a folder: "42 7 d".
  status.identity = std::to_string(seen.index) + " " + std::to_string(seen.volume) + " " + (seen.folder ? "d" : "f");
  return true;
}

bool try_signature(const std::string &path, std::string &signature) {
  file_facts_t facts;
  if (!path_facts(path, true, facts)) return false;
  // Size, write time, change time, index and volume joined by spaces; a change in any one of them
  // gives a different string.
  signature = std::to_string(facts.size) + " " + std::to_string(facts.written) + " " + std::to_string(facts.changed) +
              " " + std::to_string(facts.index) + " " + std::to_string(facts.volume);
  return true;
}

bool file_clock(const std::string &folder, int64_t &now) {
  std::string probe = folder + "/clock";
  // OPEN_ALWAYS makes the "clock" file on first use and reuses it later; only attribute access is
  // asked for, which is all SetFileTime and the facts lookup need here.
  HANDLE file = CreateFileW(wide(probe).c_str(), FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES, share_all, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Its last-write time set to now, as the file system stamps it, changes
  // its change time: that change time is the file clock.
  FILETIME stamp;
  GetSystemTimeAsFileTime(&stamp);
  file_facts_t facts;
  bool ok = file != INVALID_HANDLE_VALUE && SetFileTime(file, nullptr, nullptr, &stamp) && handle_facts(file, facts);
  // Read before CloseHandle can change it, so the reported error is the one that failed the open,
  // SetFileTime or handle_facts.
  DWORD error = GetLastError();
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!ok) {
    say_cannot("write", probe, error);
    return false;
  }
  // On failure `now` is left as it was.
  now = facts.changed;
  return true;
}

// Sets `now` to the first reading that differs from a reading taken on entry; after 100 looks of
// at least 1 ms each it returns true with the last reading.
bool file_clock_next_tick(const std::string &folder, int64_t &now) {
  int64_t first;
  if (!file_clock(folder, first)) return false;
  // The file clock moves a tick (up to 16 ms) at a time; a millisecond
  // between looks finds the tick without spinning.
  for (int looks = 0; looks < 100; ++looks) {
    Sleep(1);
    if (!file_clock(folder, now)) return false;
    if (now != first) return true;
  }
  return true;
}

// A folder link as a junction, which needs no privilege (a symbolic link
// does): an empty folder made at `path` and given the mount point's reparse
// data, its target as the system reads it ("\??\C:\...") and as it is shown.
namespace {

DWORD make_junction(const std::string &target, const std::string &path) {
  std::wstring shown = wide(target);
  for (wchar_t &c : shown)
    if (c == L'/') c = L'\\';
  std::wstring system = L"\\??\\" + shown;
  if (!CreateDirectoryW(wide(path).c_str(), nullptr)) return GetLastError();
  HANDLE folder = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    RemoveDirectoryW(wide(path).c_str());
    return error;
  }
  // Both names end in a NUL that their lengths leave out.
  size_t system_bytes = system.size() * sizeof(wchar_t), shown_bytes = shown.size() * sizeof(wchar_t);
  std::vector<char> data(sizeof(link_data_t) + system_bytes + shown_bytes + 2 * sizeof(wchar_t), 0);
  link_data_t head{IO_REPARSE_TAG_MOUNT_POINT,
                   USHORT(data.size() - 8),
                   0,
                   0,
                   USHORT(system_bytes),
                   USHORT(system_bytes + sizeof(wchar_t)),
                   USHORT(shown_bytes)};
  std::memcpy(data.data(), &head, sizeof head);
  std::memcpy(data.data() + sizeof head, system.data(), system_bytes);
  std::memcpy(data.data() + sizeof head + system_bytes + sizeof(wchar_t), shown.data(), shown_bytes);
  DWORD done = 0;
  DWORD error =
      data.size() <= MAXIMUM_REPARSE_DATA_BUFFER_SIZE && DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(),
                                                                         DWORD(data.size()), nullptr, 0, &done, nullptr)
          ? 0
          : GetLastError();
  // Data too large to set is never passed to DeviceIoControl, so the error reported for it is
  // ERROR_FILENAME_EXCED_RANGE, not whatever the last error happened to be.
  if (data.size() > MAXIMUM_REPARSE_DATA_BUFFER_SIZE) error = ERROR_FILENAME_EXCED_RANGE;
  CloseHandle(folder);
  if (error != 0) RemoveDirectoryW(wide(path).c_str());
  return error;
}

}  // namespace

// The junction is made under a temporary name, "<path>.<pid>.link"; a link left there by an
// earlier run with the same process id is removed first. An old link at `path` is removed and the
// temporary is renamed into place without MOVEFILE_REPLACE_EXISTING, so a real folder or file at
// `path` is never removed: the rename fails and is reported. Between the removal and the rename,
// `path` is briefly absent.
bool replace_with_link(const std::string &target, const std::string &path) {
  std::string temp = path + "." + std::to_string(GetCurrentProcessId()) + ".link";
  if (is_link(temp)) RemoveDirectoryW(wide(temp).c_str());
  DWORD error = make_junction(target, temp);
  // A folder's name cannot be renamed over: an old link goes first.
  if (error == 0 && is_link(path) && !RemoveDirectoryW(wide(path).c_str())) error = GetLastError();
  if (error == 0 && !MoveFileExW(wide(temp).c_str(), wide(path).c_str(), 0)) error = GetLastError();
  if (error != 0) {
    if (is_link(temp)) RemoveDirectoryW(wide(temp).c_str());
    say_cannot("make the link", path, error);
    return false;
  }
  return true;
}

// Stages the copy like write_atomic: the copy goes to a temporary beside the target, and CopyFileW
// with FALSE overwrites a temporary left behind. The temporary is then renamed over the target,
// and both failures are reported against the target.
bool copy_executable(const std::string &source, const std::string &target) {
  std::string temp = temporary_beside(target);
  if (!CopyFileW(wide(source).c_str(), wide(temp).c_str(), FALSE)) {
    say_cannot("stage the tool at", target, GetLastError());
    return false;
  }
  if (!MoveFileExW(wide(temp).c_str(), wide(target).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DWORD error = GetLastError();
    DeleteFileW(wide(temp).c_str());
    say_cannot("stage the tool at", target, error);
    return false;
  }
  return true;
}
