#include <io.h>
#include <windows.h>

#include <cstdio>

#include "tools/lsp/client_stream.h"

namespace vantor {

namespace {

HANDLE protocol_output = INVALID_HANDLE_VALUE;

}  // namespace

// Handles read and write raw bytes: no text-mode translation of line ends.
// The protocol keeps a handle of its own to the output; standard output, for
// Win32 callers and the C runtime's stdout and descriptor 1 alike, becomes
// standard error, so a stray print lands there and never inside a message.
void client_stream_startup() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE own = nullptr;
  if (DuplicateHandle(GetCurrentProcess(), output, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
    output = own;
  protocol_output = output;
  std::fflush(stdout);
  _dup2(_fileno(stderr), _fileno(stdout));
  SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
}

bool client_stream_read(char *buffer, size_t capacity, size_t &got) {
  DWORD count = 0;
  DWORD ask = capacity > 0x40000000u ? 0x40000000u : DWORD(capacity);
  if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, ask, &count, nullptr)) {
    // A closed pipe is the end of the input.
    if (GetLastError() != ERROR_BROKEN_PIPE) return false;
    count = 0;
  }
  got = count;
  return true;
}

// Standard input is a pipe when an editor starts the server; anything else
// counts as having nothing waiting.
bool client_stream_ready() {
  DWORD available = 0;
  return PeekNamedPipe(GetStdHandle(STD_INPUT_HANDLE), nullptr, 0, nullptr, &available, nullptr) && available > 0;
}

bool client_stream_write(const char *bytes, size_t count) {
  HANDLE output = protocol_output;
  while (count > 0) {
    DWORD written = 0;
    DWORD ask = count > 0x40000000u ? 0x40000000u : DWORD(count);
    if (!WriteFile(output, bytes, ask, &written, nullptr) || written == 0) return false;
    bytes += written;
    count -= written;
  }
  return true;
}

}  // namespace vantor
