#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "tools/lsp/client_stream.h"

namespace vantor {

namespace {

int protocol_output = 1;

}  // namespace

// The protocol keeps standard output to itself: anything else in the process
// that writes to descriptor 1 lands on standard error instead of inside a
// message.
void client_stream_startup() {
  signal(SIGPIPE, SIG_IGN);
  int kept = ::dup(1);
  if (kept >= 0 && ::dup2(2, 1) >= 0) protocol_output = kept;
}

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

bool client_stream_ready() {
  pollfd input = {0, POLLIN, 0};
  for (;;) {
    int ready = ::poll(&input, 1, 0);
    if (ready >= 0) return ready > 0 && (input.revents & (POLLIN | POLLHUP)) != 0;
    if (errno != EINTR) return false;
  }
}

bool client_stream_write(const char *bytes, size_t count) {
  while (count > 0) {
    ssize_t written = ::write(protocol_output, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= size_t(written);
  }
  return true;
}

}  // namespace vantor
