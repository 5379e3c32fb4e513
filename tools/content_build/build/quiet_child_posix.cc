/*
 * Runs the quiet work in a forked process on POSIX. Two channels join the child to the watcher.
 * The first is a pipe, read non-blocking by the watcher: each byte the child writes means it is
 * writing outputs, and end of file means the child is gone. The second is a memfd that takes the
 * child's standard output and error, which end reads back whole. start sets up both; writing,
 * ended and handles only read the pipe; end stops, waits for or kills the child's group, reaps it
 * and releases both.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tools/content_build/build/interrupt.h"
#include "tools/content_build/build/quiet_child.h"
#include "tools/content_build/build/run_pool.h"

namespace {

// The pipe's write end, set only in the child; it stays -1 in the watcher, where
// quiet_child_says_writing does nothing.
int child_says = -1;

bool readable(int fd, int wait_ms) {
  pollfd watched = {fd, POLLIN, 0};
  int ready;
  // Retried on EINTR; true only when data or end of file arrives within wait_ms.
  while ((ready = poll(&watched, 1, wait_ms)) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

}  // namespace

void quiet_child_says_writing() {
  if (child_says >= 0) {
    ssize_t ignored = write(child_says, "w", 1);
    (void)ignored;
  }
}

quiet_child_t::~quiet_child_t() {
  if (running()) {
    int status;
    std::string output;
    // With a wait of 0, the group is killed at once unless the child has already ended.
    end(true, 0, status, output);
  }
}

bool quiet_child_t::start(const std::function<int()> &work) {
  int said[2];
  int output = memfd_create("scrivel-build-quiet", MFD_CLOEXEC);
  if (output < 0) return false;
  if (pipe2(said, O_CLOEXEC) != 0) {
    close(output);
    return false;
  }
  // Blocked until the child has its own handlers: a stop that comes at once
  // is then the child's to take.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, number);
  sigprocmask(SIG_BLOCK, &stops, &before);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // A group of its own, which its runs of the tool share: a kill of the
    // group stops them all.
    setpgid(0, 0);
    runs_stay_together();
    close(said[0]);
    child_says = said[1];
    // Stopped as by SIGTERM when the watcher is gone, however it went.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Covers a watcher that went away before prctl took effect.
    if (getppid() != parent) raise(SIGTERM);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    catch_interrupts();
    sigprocmask(SIG_SETMASK, &before, nullptr);
    // _exit, not exit, so the watcher's atexit handlers and buffered streams are not run a second
    // time in the child.
    _exit(work());
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  close(said[1]);
  if (pid < 0) {
    close(said[0]);
    close(output);
    return false;
  }
  // Done in both processes so the group exists whichever of them runs first.
  setpgid(pid, pid);  // before any signal of ours reaches the group
  // Non-blocking, so ended() never waits.
  fcntl(said[0], F_SETFL, fcntl(said[0], F_GETFL) | O_NONBLOCK);
  process_ = pid;
  said_ = said[0];
  output_ = output;
  writing_ = ended_ = asked_ = false;
  return true;
}

bool quiet_child_t::writing() {
  ended();
  return running() && writing_;
}

bool quiet_child_t::ended() {
  if (!running()) return true;
  while (!ended_) {
    char buffer[16];
    ssize_t n = read(int(said_), buffer, sizeof buffer);
    if (n > 0) {
      writing_ = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 is end of file: the write end closes when the child exits, and O_CLOEXEC keeps
    // it out of the runs it starts.
    ended_ = n == 0 || errno != EAGAIN;
    break;
  }
  return ended_;
}

void quiet_child_t::handles(std::vector<intptr_t> &out) const {
  if (running() && !ended_) out.push_back(said_);
}

void quiet_child_t::ask_to_stop() {
  if (running() && !asked_) {
    asked_ = true;
    kill(pid_t(process_), SIGTERM);
  }
}

void quiet_child_t::end(bool stop, int wait_ms, int &status, std::string &output) {
  status = -1;
  output.clear();
  if (!running()) return;
  if (stop) ask_to_stop();
  if (wait_ms >= 0) {
    for (int waited = 0; !ended() && waited < wait_ms; waited += 10) readable(int(said_), 10);
    // A negative pid signals the whole group, so the child's runs are killed too.
    if (!ended()) kill(-pid_t(process_), SIGKILL);
  }
  int raw;
  while (waitpid(pid_t(process_), &raw, 0) < 0 && errno == EINTR) {
  }
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // The file's end gives its size, and pread from offset 0 leaves the file position alone.
  off_t size = lseek(int(output_), 0, SEEK_END);
  if (size > 0) {
    output.resize(size_t(size));
    ssize_t n = pread(int(output_), output.data(), output.size(), 0);
    output.resize(n > 0 ? size_t(n) : 0);
  }
  close(int(said_));
  close(int(output_));
  process_ = said_ = output_ = -1;
}
