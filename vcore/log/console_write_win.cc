#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "vcore/log/console_write.h"

namespace vantor {

namespace {

// The line as UTF-16, or false. MultiByteToWideChar rather than the project's
// conversion: that one posts a message about a bad sequence, and this runs
// inside the message handler. A bad sequence shows as U+FFFD instead.
bool write_wide(HANDLE console, const char *line, int bytes) {
  int units = MultiByteToWideChar(CP_UTF8, 0, line, bytes, nullptr, 0);
  if (units <= 0) return false;
  std::unique_ptr<wchar_t[]> wide(new (std::nothrow) wchar_t[size_t(units)]);
  if (!wide || MultiByteToWideChar(CP_UTF8, 0, line, bytes, wide.get(), units) != units) return false;
  for (int done = 0; done < units;) {
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.get() + done, DWORD(units - done), &written, nullptr) || written == 0)
      return false;
    done += int(written);
  }
  return true;
}

}  // namespace

// A console shows bytes in its code page (437, 850, ... by default), so UTF-8
// names would come out garbled; WriteConsoleW takes the text itself.
void console_write_line(FILE *stream, const char *prefix, const char *text) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    size_t prefix_bytes = std::strlen(prefix), text_bytes = std::strlen(text);
    std::unique_ptr<char[]> line(new (std::nothrow) char[prefix_bytes + text_bytes + 3]);
    if (line && prefix_bytes + text_bytes + 2 < size_t(INT32_MAX)) {
      std::memcpy(line.get(), prefix, prefix_bytes);
      std::memcpy(line.get() + prefix_bytes, text, text_bytes);
      std::memcpy(line.get() + prefix_bytes + text_bytes, "\r\n", 3);
      // What the stream holds still goes first.
      std::fflush(stream);
      if (write_wide(handle, line.get(), int(prefix_bytes + text_bytes + 2))) return;
    }
  }
  std::fprintf(stream, "%s%s\r\n", prefix, text);
}

}  // namespace vantor
