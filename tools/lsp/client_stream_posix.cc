#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "tools/lsp/client_stream.h"

namespace vantor {

void client_stream_startup() { signal(SIGPIPE, SIG_IGN); }

bool client_stream_read(char *buffer, size_t capacity, size_t &got) {
  for (;;) {
    ssize_t count = ::read(0, buffer, capacity);
    if (count >= 0) {
      got = size_t(count);
      return true;
    }
    if (errno != EINTR) return false;
  }
}

bool client_stream_write(const char *bytes, size_t count) {
  while (count > 0) {
    ssize_t written = ::write(1, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= size_t(written);
  }
  return true;
}

}  // namespace vantor
