// The watcher's runs of the tool: the files looked at and waiting, handed to
// runs of up to 100 files of one kind, a run per free job; a file is never
// in two runs at once.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/content_build/build/run_pool.h"
#include "tools/content_build/build/settings.h"

struct watch_run_t {
  std::vector<std::string> files;
  std::vector<std::string> lines;   // each file's line, taken before the run
  std::vector<std::string> before;  // each file's outputs just before the run
  run_t run;
};

class watch_runs_t {
 public:
  watch_runs_t(const settings_t &settings, int jobs) : settings_(settings), jobs_(jobs) {}

  // A file as looked at: its path and line. The latest look wins.
  void add(const std::string &path, const std::string &line) { queue_.emplace_back(path, line); }
  bool queued() const { return !queue_.empty(); }
  void drop_queue() { queue_.clear(); }
  bool converting(const std::string &path) const { return in_flight_.count(path) != 0; }
  size_t running() const { return runs_.size(); }
  // Starts runs while jobs are free; a run that cannot start ends at once,
  // into `ended`.
  void start(std::vector<watch_run_t> &ended);
  void handles(std::vector<intptr_t> &out) const { runs_.handles(out); }
  void collect(std::vector<watch_run_t> &ended);
  // Stops the runs; each goes to `ended`, whether it ended by itself or was stopped.
  void stop(int wait_ms, std::vector<watch_run_t> &ended);

 private:
  const settings_t &settings_;
  int jobs_;
  std::vector<std::pair<std::string, std::string>> queue_;
  std::set<std::string> in_flight_;
  run_set_t runs_;
  std::map<size_t, watch_run_t> going_;
  size_t next_tag_ = 0;
};
