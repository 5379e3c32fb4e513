// Runs of the tool side by side: each run's output is kept whole and its end
// reported as it comes. One file per platform.
#pragma once

#include <functional>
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
