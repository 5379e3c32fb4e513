// The front end's paths are UTF-8 with '/'; Windows takes UTF-16. The
// conversions and the file facts that the walk and the front end share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

inline std::wstring wide(const std::string &utf8) {
  if (utf8.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(size_t(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), size);
  return out;
}

// UTF-8 with '/' for '\', as the shared code joins and splits paths.
inline std::string narrow(const wchar_t *text, size_t length) {
  if (length == 0) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), size, nullptr, nullptr);
  for (char &c : out)
    if (c == '\\') c = '/';
  return out;
}

inline std::string narrow(const std::wstring &text) { return narrow(text.data(), text.size()); }

// Nanoseconds since 1970 from Windows' 100 ns ticks since 1601.
inline int64_t unix_nanoseconds(int64_t ticks) { return (ticks - 116444736000000000LL) * 100; }

// The system's words for an error code, in UTF-8, without the line break.
inline std::string system_words(DWORD code) {
  wchar_t *text = nullptr;
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
  std::string words = length ? narrow(text, length) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
    words.pop_back();
  for (char &c : words)
    if (c == '/') c = '\\';
  return words;
}

// A file's facts as the change detector compares them.
struct file_facts_t {
  bool folder = false;
  bool link = false;  // a symbolic link or a junction
  uint64_t size = 0;
  uint64_t links = 0;
  int64_t written = 0;  // last write, nanoseconds since 1970
  int64_t changed = 0;  // last change of data or attributes
  uint64_t index = 0;
  uint64_t volume = 0;
};

// The facts of an open handle: GetFileInformationByHandleEx for the times,
// GetFileInformationByHandle for the file index and the volume.
inline bool handle_facts(HANDLE handle, file_facts_t &facts) {
  FILE_BASIC_INFO basic;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandle(handle, &info))
    return false;
  facts.folder = (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.link = (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  facts.size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  facts.links = info.nNumberOfLinks;
  facts.written = unix_nanoseconds(basic.LastWriteTime.QuadPart);
  facts.changed = unix_nanoseconds(basic.ChangeTime.QuadPart);
  facts.index = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  facts.volume = info.dwVolumeSerialNumber;
  return true;
}

// Opens `path` for its facts only; `follow` goes through a link.
inline HANDLE open_for_facts(const std::string &path, bool follow) {
  return CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                     nullptr);
}

inline bool path_facts(const std::string &path, bool follow, file_facts_t &facts) {
  HANDLE handle = open_for_facts(path, follow);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool ok = handle_facts(handle, facts);
  CloseHandle(handle);
  return ok;
}
