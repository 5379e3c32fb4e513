// Runs of the tool side by side: each run's output is kept whole and its end
// reported as it comes. One file per platform.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct run_t {
  std::vector<std::string> argv;
  bool started = false;
  bool killed = false;      // ended by a signal
  int status = -1;          // the exit status when it ended by itself
  std::string output;       // its standard output and error, in order
  std::string start_error;  // why it could not start
};

// Starts the runs in order, `jobs` at a time, calling `starting(i)` just
// before run i starts. `ended(i)` is called as run i
// ends (or fails to start) and answers whether it failed; once `stop_after`
// runs failed (0: never) no run starts. On an interrupt no run starts either,
// and the runs going on are asked to stop and waited for.
void run_all(std::vector<run_t> &runs, int jobs, int stop_after, const std::function<void(size_t)> &starting,
             const std::function<bool(size_t)> &ended);

// From here on, runs stay with this process, so that stopping it stops
// them and whatever they started (the watcher's quiet build: a child that
// may be killed whole). By default each run is stopped on its own.
void runs_stay_together();

// Runs started one at a time and collected as they end, for a caller with
// other things to wait for (the watcher).
class run_set_t {
 public:
  run_set_t() = default;
  run_set_t(const run_set_t &) = delete;
  run_set_t &operator=(const run_set_t &) = delete;
  ~run_set_t() { stop(0); }

  // Starts `argv` as the run `tag`; false when it could not start (`error` says why).
  bool start(const std::vector<std::string> &argv, size_t tag, std::string &error);
  size_t size() const { return going_.size(); }
  // What a wait for the runs waits on.
  void handles(std::vector<intptr_t> &out) const;
  // Reads what the runs wrote, without waiting; each run that ended goes to
  // `ended` with its tag.
  void collect(std::vector<std::pair<size_t, run_t>> &ended);
  // Asks every run to stop and waits up to `wait_ms` for them, then kills
  // what is left: the tool replaces each output by a rename, so a killed run
  // leaves every output old or whole. Each run goes to `ended`, when given.
  void stop(int wait_ms, std::vector<std::pair<size_t, run_t>> *ended = nullptr);

 private:
  struct going_t {
    intptr_t process;
    intptr_t output;
    run_t run;
  };
  std::map<size_t, going_t> going_;
};
