// scrivel-batch: the command of one batch of scrivel-build. It runs the tool
// over the files of a list, keeps what the tool printed and passes it on,
// writes the run's exit status, and makes the batch's stamp when the run
// succeeded. A shell and xargs in its place cost a third of a build that
// converts everything: `sh -c "exec ..."` gives way to this program, which
// starts only the tool.
//
//   scrivel-batch COUNT (LIST LOG STATUS STAMP)... TOOL [ARGS...]
//
// COUNT batches, each with four paths. LIST holds the files' paths, NUL after
// each; they follow ARGS on the tool's command line, in as many runs as the
// system's limit on arguments needs. LOG gets the runs' standard output and
// error. STATUS gets `N LF`: 0 when every run succeeded, else the first failed
// run's status, or 125 when a run was killed by a signal, 126 when the tool
// could not be run or the list cannot be read or is empty, 127 when the tool
// is not there (as xargs says them; no run follows one of those). STAMP is
// made only for 0. Exits 0 when every stamp was made, else 1.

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

// One batch's files: its paths, NUL after each.
struct batch_t {
  const char *list;
  const char *log;
  const char *status;
  const char *stamp;
};

// Appends the batch's list to `paths` (grown with realloc); answers
// cannot_run_status, with a line on `log`, when the list cannot be read or
// names no file, else 0.
int append_list(const batch_t &batch, char **paths, size_t *size, int log) {
  size_t list_size = 0;
  char *list = read_file(batch.list, &list_size);
  if (list == nullptr) {
    dprintf(log, "scrivel-batch: cannot read %s: %s\n", batch.list, std::strerror(errno));
    return cannot_run_status;
  }
  // A list that does not end its last path ends it here. An empty one is a
  // damaged list, not a batch with nothing to do: no stamp for it.
  if (list_size > 0 && list[list_size - 1] != '\0') ++list_size;
  if (list_size == 0) {
    std::free(list);
    dprintf(log, "scrivel-batch: %s names no file\n", batch.list);
    return cannot_run_status;
  }
  if (*paths == nullptr) {
    *paths = list;
    *size = list_size;
    return 0;
  }
  char *grown = static_cast<char *>(std::realloc(*paths, *size + list_size));
  if (grown == nullptr) {
    std::free(list);
    dprintf(log, "scrivel-batch: out of memory\n");
    return cannot_run_status;
  }
  std::memcpy(grown + *size, list, list_size);
  std::free(list);
  *paths = grown;
  *size += list_size;
  return 0;
}

// The tool over the files of `count` batches at once, its output on `log`.
int run_batches(const batch_t *batches, int count, char **tool, int tool_count, int log) {
  char *paths = nullptr;
  size_t size = 0;
  int status = 0;
  for (int i = 0; i < count && status == 0; ++i) status = append_list(batches[i], &paths, &size, log);
  if (status == 0) status = run_all(tool, tool_count, paths, size, log);
  std::free(paths);
  return status;
}

// Writes the batch's status, and its stamp for 0; answers whether the stamp
// was made.
bool finish(const batch_t &batch, int status) {
  if (!write_status(batch.status, status)) {
    complain("cannot write", batch.status);
    return false;
  }
  if (status != 0) return false;
  int stamp = open(batch.stamp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (stamp < 0) {
    complain("cannot write", batch.stamp);
    return false;
  }
  close(stamp);
  return true;
}

// Opens `path` for the runs' output; -1 with a message when it cannot.
int open_log(const char *path) {
  int log = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (log < 0) complain("cannot write", path);
  return log;
}

// Closes the log and passes on what it holds.
void close_and_pass_on(int log, const char *path) {
  struct stat log_status;
  bool printed = fstat(log, &log_status) != 0 || log_status.st_size > 0;
  close(log);
  if (printed) pass_on(path);
}

bool run_alone(const batch_t &batch, char **tool, int tool_count) {
  int log = open_log(batch.log);
  if (log < 0) return false;
  int status = run_batches(&batch, 1, tool, tool_count, log);
  close_and_pass_on(log, batch.log);
  return finish(batch, status);
}

// Batches that all must run go through one run of the tool, which spares a
// process and its start for each. Its output is kept as the first batch's.
// When that run fails, each batch runs again alone, so that its status and
// output are its own; converting a file again writes the same outputs.
bool run_together(const batch_t *batches, int count, char **tool, int tool_count) {
  int log = open_log(batches[0].log);
  if (log < 0) return false;
  int status = run_batches(batches, count, tool, tool_count, log);
  if (status == 0) {
    close_and_pass_on(log, batches[0].log);
    bool all = true;
    for (int i = 0; i < count; ++i) all = finish(batches[i], 0) && all;
    return all;
  }
  close(log);
  bool all = true;
  for (int i = 0; i < count; ++i) all = run_alone(batches[i], tool, tool_count) && all;
  return all;
}

}  // namespace

int main(int argc, char **argv) {
  char *end = nullptr;
  long count = argc > 1 ? std::strtol(argv[1], &end, 10) : 0;
  if (argc < 2 || *end != '\0' || count < 1 || count > (argc - 3) / 4) {
    std::fprintf(stderr, "usage: scrivel-batch COUNT (LIST LOG STATUS STAMP)... TOOL [ARGS...]\n");
    return 1;
  }
  int n = static_cast<int>(count);
  batch_t *batches = static_cast<batch_t *>(std::calloc(static_cast<size_t>(n), sizeof(batch_t)));
  if (batches == nullptr) {
    std::fprintf(stderr, "scrivel-batch: out of memory\n");
    return 1;
  }
  for (int i = 0; i < n; ++i) batches[i] = {argv[2 + 4 * i], argv[3 + 4 * i], argv[4 + 4 * i], argv[5 + 4 * i]};
  char **tool = argv + 2 + 4 * n;
  int tool_count = argc - 2 - 4 * n;
  bool done = n == 1 ? run_alone(batches[0], tool, tool_count) : run_together(batches, n, tool, tool_count);
  std::free(batches);
  return done ? 0 : 1;
}
