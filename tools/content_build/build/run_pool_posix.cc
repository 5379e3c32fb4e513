#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/content_build/build/interrupt.h"
#include "tools/content_build/build/run_pool.h"

extern char **environ;

namespace {

bool share_group = false;

bool runs_in_own_group() { return !share_group; }

// SIGTERM or SIGKILL to a run and whatever it started.
void signal_run(pid_t pid, int number) {
  if (runs_in_own_group()) {
    kill(-pid, number);
  } else {
    // Our own group: this process takes a SIGTERM as the interrupt it is already.
    kill(0, number == SIGKILL ? SIGTERM : number);
    kill(pid, number);
  }
}

struct going_t {
  size_t index;
  pid_t pid;
  int out;  // read end of its output pipe
};

bool start(run_t &run, going_t &going) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    run.start_error = strerror(errno);
    return false;
  }
  std::vector<char *> argv;
  for (std::string &arg : run.argv) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  // Each run in a process group of its own, so that a stop reaches what the
  // tool (or a script in its place) started too, which would otherwise hold
  // the output pipe, and the lock, open. Inside a group of our own (the
  // watcher's quiet build) the runs stay in it, and the group is stopped whole.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (runs_in_own_group()) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid;
  int error = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (error != 0) {
    close(pipe_fds[0]);
    run.start_error = strerror(error);
    return false;
  }
  run.started = true;
  going = {0, pid, pipe_fds[0]};
  return true;
}

void finish(run_t &run, const going_t &going) {
  close(going.out);
  int status;
  while (waitpid(going.pid, &status, 0) < 0) {
    if (errno != EINTR) {
      run.killed = true;
      return;
    }
  }
  run.killed = WIFSIGNALED(status);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void runs_stay_together() { share_group = true; }

void run_all(std::vector<run_t> &runs, int jobs, int stop_after, const std::function<void(size_t)> &starting,
             const std::function<bool(size_t)> &ended) {
  std::vector<going_t> going;
  size_t next = 0;
  int failures = 0;
  bool asked_to_stop = false;
  for (;;) {
    bool may_start = !interrupted() && (stop_after == 0 || failures < stop_after);
    while (may_start && next < runs.size() && going.size() < size_t(jobs)) {
      going_t run;
      size_t index = next++;
      starting(index);
      if (start(runs[index], run)) {
        run.index = index;
        going.push_back(run);
      } else if (ended(index)) {
        ++failures;
        may_start = stop_after == 0 || failures < stop_after;
      }
    }
    if (going.empty()) return;
    if (interrupted() && !asked_to_stop) {
      // Ctrl-C reaches the runs through the terminal; SIGTERM and SIGHUP
      // reach only this process, so they are passed on.
      for (const going_t &run : going) signal_run(run.pid, SIGTERM);
      asked_to_stop = true;
    }
    std::vector<pollfd> watched;
    for (const going_t &run : going) watched.push_back({run.out, POLLIN, 0});
    if (!asked_to_stop && interrupt_descriptor() >= 0) watched.push_back({interrupt_descriptor(), POLLIN, 0});
    if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return;
    for (size_t i = going.size(); i-- > 0;) {
      if (watched[i].revents == 0) continue;
      char buffer[65536];
      ssize_t n = read(going[i].out, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n > 0) {
        runs[going[i].index].output.append(buffer, size_t(n));
        continue;
      }
      run_t &run = runs[going[i].index];
      finish(run, going[i]);
      size_t index = going[i].index;
      going.erase(going.begin() + long(i));
      if (ended(index)) ++failures;
    }
  }
}

bool run_set_t::start(const std::vector<std::string> &argv, size_t tag, std::string &error) {
  run_t run;
  run.argv = argv;
  ::going_t going;
  if (!::start(run, going)) {
    error = run.start_error;
    return false;
  }
  // Its output is read as it comes, never waited for.
  fcntl(going.out, F_SETFL, fcntl(going.out, F_GETFL) | O_NONBLOCK);
  going_[tag] = {going.pid, going.out, std::move(run)};
  return true;
}

void run_set_t::handles(std::vector<intptr_t> &out) const {
  for (const auto &[tag, going] : going_) out.push_back(going.output);
}

void run_set_t::collect(std::vector<std::pair<size_t, run_t>> &ended) {
  for (auto it = going_.begin(); it != going_.end();) {
    going_t &going = it->second;
    bool done = false;
    for (;;) {
      char buffer[65536];
      ssize_t n = read(int(going.output), buffer, sizeof buffer);
      if (n > 0) {
        going.run.output.append(buffer, size_t(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      done = n == 0 || errno != EAGAIN;
      break;
    }
    if (!done) {
      ++it;
      continue;
    }
    ::going_t finished = {0, pid_t(going.process), int(going.output)};
    finish(going.run, finished);
    ended.emplace_back(it->first, std::move(going.run));
    it = going_.erase(it);
  }
}

void run_set_t::stop(int wait_ms, std::vector<std::pair<size_t, run_t>> *ended) {
  std::vector<std::pair<size_t, run_t>> done;
  for (auto &[tag, going] : going_) signal_run(pid_t(going.process), SIGTERM);
  // Their output pipes close as they end.
  for (int waited = 0; !going_.empty(); waited += 10) {
    collect(done);
    if (going_.empty() || waited >= wait_ms) break;
    std::vector<pollfd> watched;
    for (auto &[tag, going] : going_) watched.push_back({int(going.output), POLLIN, 0});
    poll(watched.data(), watched.size(), 10);
  }
  for (auto &[tag, going] : going_) {
    signal_run(pid_t(going.process), SIGKILL);
    ::going_t finished = {0, pid_t(going.process), int(going.output)};
    finish(going.run, finished);
    done.emplace_back(tag, std::move(going.run));
  }
  going_.clear();
  if (ended != nullptr) *ended = std::move(done);
}
