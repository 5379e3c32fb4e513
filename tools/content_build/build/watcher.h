// The watcher's parts: the events taken in (watcher_events.cc), the look at
// the paths they name (watcher_look.cc), and the loop that runs the
// batches and the quiet-period build (watch.cc).
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/content_build/build/build.h"
#include "tools/content_build/build/change_watch.h"
#include "tools/content_build/build/lock.h"
#include "tools/content_build/build/quiet_child.h"
#include "tools/content_build/build/summary.h"
#include "tools/content_build/build/watch_runs.h"
#include "tools/content_build/build/watch_state.h"
#include "tools/content_build/build/watch_tree.h"

using watch_clock = std::chrono::steady_clock;

// Seconds without events before the state is brought up to date; the tests
// shorten it through SCRIVEL_BUILD_QUIET_SECONDS.
double quiet_seconds();

class watcher_t {
 public:
  watcher_t(const settings_t &settings, const build_options_t &options, const std::string &real_root);
  int run();

 private:
  // Events.
  void take_in(const change_t &change, watch_clock::time_point now);
  void read_changes();
  // The look at changed paths.
  void look(const std::map<std::string, unsigned> &paths);
  void gone(const std::string &path);
  std::vector<std::string> outputs_of(const std::string &path) const;
  // Each path's line as the plain build's walk takes it; none for a path
  // that is gone, hidden, a folder, or a name the tool cannot take.
  std::map<std::string, std::string> lines_of(const std::vector<std::string> &paths) const;
  std::vector<std::string> changed_files(const std::string &folder);
  bool output_is(const std::string &path, bool folder) const;
  // Batches and the state.
  bool take_lock();
  void let_go_lock();
  // Looks at the paths whose events have settled and starts runs; answers
  // when the next one settles.
  watch_clock::time_point start_batch();
  // `stopping`: the runs were asked to stop, so a killed one counts nothing.
  void ended(watch_run_t &run, bool stopping = false);
  void stop_runs();
  void end_batch();
  void collect_runs();
  bool full_build(const std::string &why);
  bool bring_state_up_to_date(bool quiet);
  void outcome(int status, const std::string &output, watch_clock::time_point start);
  bool save_patch();
  void start_quiet_build();
  void end_quiet_build(bool stop, int wait_ms);
  void wait(int timeout_ms);
  bool root_is_same() const;
  void report_limit();
  void watch_outputs();
  int loop();
  int stop();

  const settings_t &settings_;
  build_options_t options_;
  std::string real_root_;
  std::string root_identity_;
  size_t cache_prefix_;
  change_watch_t changes_;
  watch_tree_t tree_;
  build_lock_t lock_;
  watch_runs_t runs_;
  quiet_child_t quiet_;
  watch_clock::time_point quiet_start_;

  struct pending_t {
    unsigned kinds = 0;            // since it was last looked at
    watch_clock::time_point last;  // its last event
  };
  std::map<std::string, pending_t> pending_;
  std::map<std::string, watch_clock::time_point> writing_;  // open for writing, since
  bool written_ = false;                                    // a write came since the loop looked
  watch_clock::time_point first_event_, last_event_;
  state_patch_t patch_;
  std::optional<std::unordered_map<std::string, std::string>> recorded_;
  std::optional<summary_t> batch_;
  watch_clock::time_point batch_start_;

  bool overflow_ = false;
  bool mounts_changed_ = false;
  std::set<std::string> mounts_;
  int outputs_watch_ = -1;
  int parent_watch_ = -1;
  std::string root_name_;
  bool root_suspect_ = false;
  std::string outputs_gone_;
  watch_clock::time_point outputs_event_;
  std::string limit_reported_;
  bool converted_ = false;  // since the state was last brought up to date
  bool failing_ = false;
  std::string failure_;  // what the failing build said
  std::string shown_failure_;
  double pause_ = 0;
  watch_clock::time_point retry_at_, last_scan_;
};
