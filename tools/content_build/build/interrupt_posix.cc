/*
 * The handler for SIGINT, SIGTERM and SIGHUP sets a flag and writes a byte to a non-blocking pipe.
 * interrupted() reads the flag, and a poll on interrupt_descriptor wakes. When pipe2 fails, the
 * descriptor is -1 and the handler only sets the flag.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "tools/content_build/build/interrupt.h"

namespace {

volatile sig_atomic_t caught = 0;
int wake_pipe[2] = {-1, -1};

void on_signal(int) {
  int saved = errno;
  caught = 1;
  if (wake_pipe[1] >= 0) {
    ssize_t ignored = write(wake_pipe[1], "x", 1);
    (void)ignored;
  }
  errno = saved;
}

}  // namespace

void catch_interrupts() {
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for the lock ends with EINTR and sees the flag.
  action.sa_flags = 0;
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

bool interrupted() { return caught != 0; }

int interrupt_descriptor() { return wake_pipe[0]; }
