#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/content_build/build/interrupt.h"
#include "tools/content_build/build/lock.h"
#include "tools/content_build/build/message.h"

namespace {

int open_lock(const std::string &build_folder) {
  std::string path = build_folder + "/lock";
  // Not close-on-exec: the runs of the tool inherit it and hold the lock
  // until they end, even when this process is killed first.
  int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
  if (fd < 0) say_error("cannot open the lock " + printable(path) + ": " + strerror(errno));
  return fd;
}

}  // namespace

build_lock_t::~build_lock_t() { let_go(); }

lock_result_t build_lock_t::take(const std::string &build_folder) {
  if (held()) return lock_result_t::held;
  int fd = open_lock(build_folder);
  if (fd < 0) return lock_result_t::failed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    say_error("waiting for another build of this content root to finish");
    while (flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        say_error("cannot lock " + printable(build_folder + "/lock") + ": " + strerror(errno));
        close(fd);
        return lock_result_t::failed;
      }
      if (interrupted()) {
        close(fd);
        return lock_result_t::interrupted;
      }
    }
  }
  handle_ = fd;
  return lock_result_t::held;
}

bool build_lock_t::try_take(const std::string &build_folder) {
  if (held()) return true;
  int fd = open_lock(build_folder);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

void build_lock_t::let_go() {
  if (!held()) return;
  // Closing drops this process's hold; runs that inherited it keep theirs.
  close(int(handle_));
  handle_ = -1;
}
