// scrivel-batch: the command of one batch of scrivel-build. It runs the tool
// over the files of a list, keeps what the tool printed and passes it on,
// writes the run's exit status, and makes the batch's stamp when the run
// succeeded. A shell and xargs in its place cost a third of a build that
// converts everything: `sh -c` execs this program, which starts only the tool.
//
//   scrivel-batch LIST LOG STATUS STAMP TOOL [ARGS...]
//
// LIST holds the files' paths, NUL after each; they follow ARGS on the tool's
// command line, in as many runs as the system's limit on arguments needs.
// LOG gets the runs' standard output and error. STATUS gets `N LF`: 0 when
// every run succeeded, else the first failed run's status, or 125 when a run
// was killed by a signal, 126 when the tool could not be run, 127 when it is
// not there, or the list cannot be read or is empty (as xargs says them; no
// run follows one of those). STAMP is made only for 0. Exits 0 when the stamp
// was made, else 1.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char **environ;

namespace {

constexpr int killed_status = 125;
constexpr int cannot_run_status = 126;
constexpr int not_found_status = 127;

void complain(const char *what, const char *path) {
  std::fprintf(stderr, "scrivel-batch: %s %s: %s\n", what, path, std::strerror(errno));
}

bool write_all(int fd, const char *data, size_t size) {
  while (size > 0) {
    ssize_t done = write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// The whole file in a buffer of malloc's, NUL-terminated; null when it cannot
// be read (errno says why).
char *read_file(const char *path, size_t *size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  size_t capacity = 4096, used = 0;
  char *data = static_cast<char *>(std::malloc(capacity + 1));
  while (data != nullptr) {
    if (used == capacity) {
      char *grown = capacity > (SIZE_MAX - 1) / 2 ? nullptr : static_cast<char *>(std::realloc(data, capacity * 2 + 1));
      if (grown == nullptr) {
        std::free(data);
        data = nullptr;
        errno = ENOMEM;
        break;
      }
      data = grown;
      capacity *= 2;
    }
    ssize_t got = read(fd, data + used, capacity - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::free(data);
      data = nullptr;
      break;
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  int saved = errno;
  close(fd);
  errno = saved;
  if (data == nullptr) return nullptr;
  data[used] = '\0';
  *size = used;
  return data;
}

// Runs argv with standard output and error on `log`; answers its status in
// the terms of the header.
int run(char **argv, int log) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return cannot_run_status;
  posix_spawn_file_actions_adddup2(&actions, log, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, log, STDERR_FILENO);
  pid_t child;
  int error = posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    dprintf(log, "scrivel-batch: %s: %s\n", argv[0], std::strerror(error));
    return error == ENOENT ? not_found_status : cannot_run_status;
  }
  int status;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return cannot_run_status;
  }
  if (WIFSIGNALED(status)) return killed_status;
  return WEXITSTATUS(status);
}

// The runs over the list, each with as many paths as fit in `room` bytes of
// arguments; answers the status of the header.
int run_all(char **fixed, int fixed_count, char *list, size_t list_size, int log) {
  long arg_max = sysconf(_SC_ARG_MAX);
  // A quarter of the limit leaves the environment its room.
  size_t room = arg_max > 0 ? static_cast<size_t>(arg_max) / 4 : 32768;
  size_t paths = 0;
  for (size_t i = 0; i < list_size; ++i) paths += list[i] == '\0';
  size_t slots = static_cast<size_t>(fixed_count) + paths + 1;
  char **argv = static_cast<char **>(std::calloc(slots, sizeof(char *)));
  if (argv == nullptr) {
    dprintf(log, "scrivel-batch: out of memory\n");
    return cannot_run_status;
  }
  std::memcpy(argv, fixed, static_cast<size_t>(fixed_count) * sizeof(char *));
  int result = 0;
  size_t at = 0;
  do {
    int count = fixed_count;
    size_t used = 0;
    while (at < list_size) {
      size_t length = std::strlen(list + at) + 1;
      if (count > fixed_count && used + length + sizeof(char *) > room) break;
      argv[count++] = list + at;
      used += length + sizeof(char *);
      at += length;
    }
    argv[count] = nullptr;
    int status = run(argv, log);
    if (result == 0) result = status;
    if (status == killed_status || status == cannot_run_status || status == not_found_status) break;
  } while (at < list_size);
  std::free(argv);
  return result;
}

// What the runs printed, passed on to whoever runs the batch.
void pass_on(const char *path) {
  size_t size;
  char *data = read_file(path, &size);
  if (data == nullptr) return;
  write_all(STDOUT_FILENO, data, size);
  std::free(data);
}

bool write_status(const char *path, int status) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  char text[16];
  int length = std::snprintf(text, sizeof text, "%d\n", status);
  bool written = write_all(fd, text, static_cast<size_t>(length));
  return close(fd) == 0 && written;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: scrivel-batch LIST LOG STATUS STAMP TOOL [ARGS...]\n");
    return 1;
  }
  const char *list_path = argv[1];
  const char *log_path = argv[2];
  const char *status_path = argv[3];
  const char *stamp_path = argv[4];
  int log = open(log_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (log < 0) {
    complain("cannot write", log_path);
    return 1;
  }
  size_t list_size = 0;
  char *list = read_file(list_path, &list_size);
  int status;
  if (list == nullptr) {
    dprintf(log, "scrivel-batch: cannot read %s: %s\n", list_path, std::strerror(errno));
    status = cannot_run_status;
  } else {
    // A list that does not end its last path ends it here. An empty one is
    // a damaged list, not a batch with nothing to do: no stamp for it.
    if (list_size > 0 && list[list_size - 1] != '\0') ++list_size;
    if (list_size == 0) {
      dprintf(log, "scrivel-batch: %s names no file\n", list_path);
      status = cannot_run_status;
    } else {
      status = run_all(argv + 5, argc - 5, list, list_size, log);
    }
    std::free(list);
  }
  struct stat log_status;
  bool printed = fstat(log, &log_status) != 0 || log_status.st_size > 0;
  close(log);
  if (printed) pass_on(log_path);
  if (!write_status(status_path, status)) {
    complain("cannot write", status_path);
    return 1;
  }
  if (status != 0) return 1;
  int stamp = open(stamp_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (stamp < 0) {
    complain("cannot write", stamp_path);
    return 1;
  }
  close(stamp);
  return 0;
}
