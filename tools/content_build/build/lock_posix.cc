#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/content_build/build/interrupt.h"
#include "tools/content_build/build/lock.h"
#include "tools/content_build/build/message.h"

lock_result_t take_build_lock(const std::string &build_folder) {
  std::string path = build_folder + "/lock";
  // Not close-on-exec: the runs of the tool inherit it and hold the lock
  // until they end, even when this process is killed first.
  int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
  if (fd < 0) {
    say_error("cannot open the lock " + printable(path) + ": " + strerror(errno));
    return lock_result_t::failed;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return lock_result_t::held;
  say_error("waiting for another build of this content root to finish");
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      say_error("cannot lock " + printable(path) + ": " + strerror(errno));
      return lock_result_t::failed;
    }
    if (interrupted()) return lock_result_t::interrupted;
  }
  return lock_result_t::held;
}
