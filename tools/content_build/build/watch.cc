// The watcher's loop. Events are merged by path until none came for 5 ms
// (at most 100 ms into a burst); then, under the root's lock (so that a
// plain build waits for the batch), the changed files are converted by runs
// of the tool side by side, and the outputs of what is gone are removed. A
// file changed while it converts is converted again afterwards, never twice
// at once. After a quiet second what was converted goes into the build
// state and the plain change-detecting build runs in a child, which the next
// save stops: it finds nothing, or what the events missed.
#include "tools/content_build/build/watch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/content_build/build/detect.h"
#include "tools/content_build/build/files.h"
#include "tools/content_build/build/interrupt.h"
#include "tools/content_build/build/memory.h"
#include "tools/content_build/build/message.h"
#include "tools/content_build/build/run_verdict.h"
#include "tools/content_build/build/wait.h"
#include "tools/content_build/build/watcher.h"

namespace {

constexpr int interrupted_status = 2;
constexpr auto drain = std::chrono::milliseconds(5);
constexpr auto drain_most = std::chrono::milliseconds(100);
// A stop waits this long at most for the runs and a quiet build that writes
// outputs, then kills them: every output is replaced whole.
constexpr int stop_wait_ms = 200;
constexpr double most_pause = 60;      // seconds between tries of a build that keeps failing
constexpr double limited_rescan = 10;  // seconds between whole looks while folders have no watch
// The quiet-period build's answers beside a build's own.
constexpr int quiet_not_saved = 3;

double seconds_since(watch_clock::time_point then) {
  return std::chrono::duration<double>(watch_clock::now() - then).count();
}

std::string milliseconds_since(watch_clock::time_point then) {
  return std::to_string(long(std::lround(seconds_since(then) * 1000))) + " ms";
}

std::string parent_of(const std::string &path) {
  size_t cut = path.rfind('/');
  return cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
}

std::string identity_of(const std::string &path) {
  path_status_t status;
  return try_path_status(path, status) ? status.identity : "";
}

}  // namespace

double quiet_seconds() {
  static const double seconds = [] {
    const char *text = std::getenv("SCRIVEL_BUILD_QUIET_SECONDS");
    double value = text != nullptr ? std::atof(text) : 0;
    return value > 0 ? value : 1.0;
  }();
  return seconds;
}

watcher_t::watcher_t(const settings_t &settings, const build_options_t &options, const std::string &real_root)
    : settings_(settings),
      options_(options),
      real_root_(real_root),
      cache_prefix_(settings.cache().size() + 1),
      tree_(changes_, real_root),
      runs_(settings, options.jobs) {
  options_.lock_held = true;
  options_.stop_after = 0;
}

bool watcher_t::take_lock() {
  if (lock_.held()) return true;
  return make_folders(settings_.build_folder()) && lock_.take(settings_.build_folder()) == lock_result_t::held;
}

void watcher_t::let_go_lock() {
  // The quiet build and the runs hold it too while they live.
  if (!quiet_.running() && runs_.running() == 0 && !batch_) lock_.let_go();
}

bool watcher_t::root_is_same() const {
  std::string real;
  return !root_identity_.empty() && identity_of(settings_.source()) == root_identity_ &&
         try_real_path(settings_.source(), real) && real == real_root_;
}

void watcher_t::watch_outputs() {
  if (outputs_watch_ < 0) outputs_watch_ = changes_.watch_deletions(settings_.resources());
}

void watcher_t::report_limit() {
  if (!tree_.limited.empty() && tree_.limited != limit_reported_) {
    limit_reported_ = tree_.limited;
    say_error(printable(tree_.limited) + ": no watch left (" + change_watch_t::watch_limit_advice() +
              "); its changes are found by a scan every " + std::to_string(int(limited_rescan)) + " s");
  }
}

watch_clock::time_point watcher_t::start_batch() {
  // A path is taken once its own events settled: cp -a, tar x and rsync set
  // a file's times and mode just after its close, which would otherwise
  // convert it twice.
  watch_clock::time_point now = watch_clock::now(), next = watch_clock::time_point::max();
  std::map<std::string, unsigned> ready;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (runs_.converting(it->first)) {
      ++it;
    } else if (now - it->second.last < drain) {
      next = std::min(next, it->second.last + drain);
      ++it;
    } else {
      ready.emplace(it->first, it->second.kinds);
      it = pending_.erase(it);
    }
  }
  if (ready.empty() || !take_lock()) return next;
  if (!batch_) {
    batch_.emplace();
    batch_start_ = watch_clock::now();
  }
  look(ready);
  recorded_.reset();  // a plain build may run before the next look
  std::vector<watch_run_t> failed_to_start;
  runs_.start(failed_to_start);
  for (watch_run_t &run : failed_to_start) ended(run);
  return next;
}

void watcher_t::ended(watch_run_t &run, bool stopping) {
  if (!batch_) batch_.emplace();
  std::vector<file_verdict_t> verdicts = judge_run(settings_, run.files, run.before, run.run, stopping);
  // A file that changed while the tool read it: its failure says nothing of
  // it as it is now, and its change converts it again.
  std::map<std::string, std::string> now;
  bool any_failed = false;
  for (const file_verdict_t &verdict : verdicts) any_failed |= verdict.verdict == verdict_t::failed;
  if (any_failed) now = lines_of(run.files);
  bool shown = false;
  for (size_t k = 0; k < run.files.size(); ++k) {
    const std::string &file = run.files[k];
    if (verdicts[k].verdict == verdict_t::converted) {
      ++batch_->converted;
      patch_[file] = run.lines[k];
      continue;
    }
    if (verdicts[k].verdict == verdict_t::stopped) continue;
    patch_[file] = line_failed;
    auto as_now = now.find(file);
    if (as_now == now.end() || as_now->second != run.lines[k]) continue;
    batch_->failed.push_back(verdicts[k].failure);
    // At a stop no batch line follows: the file is converted next time.
    if (!shown && !stopping) pass_on(run.run.output);
    shown = true;
  }
}

void watcher_t::end_batch() {
  summary_t summary = std::move(*batch_);
  batch_.reset();
  if (!patch_.empty()) {
    converted_ = true;
    retry_at_ = watch_clock::time_point();  // a change: a failing build is tried after its quiet time
  }
  if (summary.converted || summary.removed || !summary.failed.empty()) {
    std::stable_sort(summary.failed.begin(), summary.failed.end(),
                     [](const failed_source_t &a, const failed_source_t &b) { return a.path < b.path; });
    say_summary(summary, options_.colour, " in " + milliseconds_since(batch_start_));
  }
  let_go_lock();
}

void watcher_t::collect_runs() {
  std::vector<watch_run_t> done;
  runs_.collect(done);
  for (watch_run_t &run : done) ended(run, interrupted());
}

void watcher_t::stop_runs() {
  // A run that ended before the stop counts as ever; one the stop ended
  // counts nothing it did not finish.
  collect_runs();
  std::vector<watch_run_t> done;
  runs_.stop(stop_wait_ms, done);
  for (watch_run_t &run : done) ended(run, true);
}

bool watcher_t::save_patch() {
  patched_t patched = patch_state(settings_, patch_);
  // Kept without a state to write it into: a build may write one meanwhile.
  if (patched == patched_t::written) patch_.clear();
  return patched != patched_t::failed;
}

void watcher_t::outcome(int status, const std::string &output, watch_clock::time_point start) {
  if (status == interrupted_status || status < 0) {
    converted_ = true;  // stopped: tried again after the next quiet period
    return;
  }
  if (status == 0 || status == 1) {
    // The state is saved. A failing file is shown once; its next save
    // converts it again.
    if (status == 0 || output != shown_failure_) pass_on(output);
    shown_failure_ = status == 1 ? output : "";
    say("up to date; the build state is saved (" + milliseconds_since(start) + ")");
    converted_ = !patch_.empty();
    failing_ = false;
    failure_.clear();
    pause_ = 0;
    return;
  }
  converted_ = true;
  if (output != failure_) pass_on(output);
  if (!failing_) say_error("waiting for the problems above to be fixed; the build state is saved once they are");
  failing_ = true;
  failure_ = output;
  pause_ = std::min(std::max(1.0, pause_ * 2), most_pause);
  retry_at_ = watch_clock::now() + std::chrono::milliseconds(long(pause_ * 1000));
}

bool watcher_t::bring_state_up_to_date(bool quiet) {
  watch_clock::time_point start = watch_clock::now();
  save_patch();
  build_options_t options = options_;
  options.quiet = quiet;
  bool saved = false;
  int status = build(settings_, options, &saved);
  return_free_memory();
  if (status == interrupted_status || interrupted()) return false;
  if (quiet || !saved) {
    outcome(saved ? 0 : quiet_not_saved, "", start);
  } else {
    say("up to date; the build state is saved (" + milliseconds_since(start) + ")");
    converted_ = !patch_.empty();
    failing_ = false;
    pause_ = 0;
  }
  return true;
}

bool watcher_t::full_build(const std::string &why) {
  if (!why.empty()) say_error(why + "; scanning the whole root");
  pending_.clear();
  runs_.drop_queue();
  end_quiet_build(true, -1);
  while (runs_.running() && !interrupted()) {
    std::vector<intptr_t> handles;
    runs_.handles(handles);
    wait_any(handles, 100);
    collect_runs();
  }
  if (interrupted()) return false;
  overflow_ = mounts_changed_ = false;
  if (batch_) end_batch();
  outputs_gone_.clear();
  // The lock is opened anew: the build folder may have been deleted.
  lock_.let_go();
  if (!take_lock()) return !interrupted();
  tree_.resync();
  bool going = bring_state_up_to_date(why.empty());
  last_scan_ = watch_clock::now();
  watch_outputs();
  let_go_lock();
  return going;
}

void watcher_t::start_quiet_build() {
  if (!take_lock()) return;
  quiet_start_ = watch_clock::now();
  if (!save_patch()) {
    outcome(quiet_not_saved, "", quiet_start_);
    let_go_lock();
    return;
  }
  build_options_t options = options_;
  options.quiet = true;
  options.explain = false;
  // It stops, when asked, before it would write an output; from there on
  // the watcher starts no run until it ended.
  options.before_writing = [] {
    if (interrupted()) return false;
    quiet_child_says_writing();
    return true;
  };
  const settings_t &settings = settings_;
  bool started = quiet_.start([&settings, options] {
    bool saved = false;
    int status = build(settings, options, &saved);
    if (status == interrupted_status) return interrupted_status;
    return saved ? status : quiet_not_saved;
  });
  if (!started) {
    say_error("cannot start the build after a quiet period");
    converted_ = true;
    let_go_lock();
  }
}

void watcher_t::end_quiet_build(bool stop, int wait_ms) {
  if (!quiet_.running()) return;
  int status;
  std::string output;
  quiet_.end(stop, wait_ms, status, output);
  outcome(status, output, quiet_start_);
  last_scan_ = watch_clock::now();
  let_go_lock();
}

void watcher_t::wait(int timeout_ms) {
  std::vector<intptr_t> handles = {changes_.handle()};
  runs_.handles(handles);
  quiet_.handles(handles);
  wait_any(handles, timeout_ms);
  read_changes();
  collect_runs();
  if (quiet_.running() && quiet_.ended()) end_quiet_build(false, -1);
}

int watcher_t::loop() {
  last_scan_ = watch_clock::now();
  const auto quiet = std::chrono::duration_cast<watch_clock::duration>(std::chrono::duration<double>(quiet_seconds()));
  while (!interrupted()) {
    if ((!pending_.empty() || written_) && quiet_.running()) quiet_.ask_to_stop();
    // Runs go on beside a quiet build asked to stop, unless it writes
    // outputs: then none starts before its end.
    bool building = quiet_.writing();
    written_ = false;
    watch_clock::time_point now = watch_clock::now();
    for (auto it = writing_.begin(); it != writing_.end();) {
      if (now - it->second < quiet) {
        ++it;
        continue;
      }
      // Held open, or closed without a write, and still for the quiet time.
      pending_t &entry = pending_[it->first];
      entry.kinds |= change_closed;
      entry.last = now - drain;  // settled already
      first_event_ = last_event_ = now;
      it = writing_.erase(it);
    }
    auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(drain_most);
    bool waiting = std::any_of(pending_.begin(), pending_.end(),
                               [&](const auto &entry) { return !runs_.converting(entry.first); });
    if (!building && waiting) {
      watch_clock::time_point due = std::min(last_event_ + drain, first_event_ + drain_most);
      if (now >= due) due = start_batch();
      if (due != watch_clock::time_point::max() && due > now) {
        timeout = std::chrono::duration_cast<std::chrono::milliseconds>(due - now) + std::chrono::milliseconds(1);
      }
    }
    if (runs_.queued() && !building) {
      std::vector<watch_run_t> failed_to_start;
      runs_.start(failed_to_start);
      for (watch_run_t &run : failed_to_start) ended(run);
    }
    if (pending_.empty() && !runs_.queued() && runs_.running() == 0 && !quiet_.running()) {
      if (batch_) end_batch();
      now = watch_clock::now();
      if (converted_ && now - last_event_ >= quiet && now >= retry_at_) {
        if (!root_is_same())
          root_suspect_ = true;
        else
          start_quiet_build();
      } else if (!tree_.limited.empty() && seconds_since(last_scan_) >= limited_rescan) {
        tree_.limited.clear();
        if (!full_build("")) break;
      }
    }
    if (root_suspect_ && !root_is_same()) {
      say_error(printable(message_shown_root()) + ": the content root was removed or replaced; stopped watching");
      return 1;
    }
    root_suspect_ = false;
    wait(int(timeout.count()));
    if (overflow_) {
      if (!full_build("the kernel's queue of file events overflowed (" + change_watch_t::queue_limit_advice() + ")"))
        break;
    } else if (mounts_changed_) {
      mounts_changed_ = false;
      std::set<std::string> mounts = changes_.mounts_over(real_root_);
      if (mounts != mounts_) {
        mounts_ = mounts;
        if (!root_is_same()) {
          root_suspect_ = true;
          continue;
        }
        // A folder mounted over, or uncovered: its watch saw nothing of it.
        tree_.forget_tree("");
        if (!full_build("a file system was mounted or unmounted under the content root")) break;
      }
    } else if (!outputs_gone_.empty() && seconds_since(outputs_event_) >= quiet_seconds()) {
      // Not at once: a removal of the whole tree is still going on.
      if (!full_build(printable(outputs_gone_) + " was deleted")) break;
    }
    report_limit();
  }
  return interrupted_status;
}

int watcher_t::stop() {
  stop_runs();
  // A quiet build that writes no output is not waited for: the watcher
  // writes the same record itself.
  if (quiet_.running()) {
    int status;
    std::string output;
    quiet_.end(true, quiet_.writing() ? stop_wait_ms : 0, status, output);
  }
  batch_.reset();
  if (!patch_.empty()) {
    // Not when another build holds the lock: the stop does not wait.
    if (lock_.held() || lock_.try_take(settings_.build_folder())) save_patch();
  }
  lock_.let_go();
  say_error("stopped");
  return interrupted_status;
}

int watcher_t::run() {
  std::string why;
  if (!changes_.open(why)) {
    say_error(why);
    return 1;
  }
  root_identity_ = identity_of(settings_.source());
  std::string source = settings_.source();
  root_name_ = source.substr(source.rfind('/') + 1);
  parent_watch_ = changes_.watch_names(parent_of(source));
  watch_clock::time_point started = watch_clock::now();
  if (!take_lock()) return interrupted() ? stop() : 1;
  tree_.add_tree("", nullptr);
  if (!tree_.watched("")) {
    say_error(printable(message_shown_root()) + ": cannot watch the content root");
    return 1;
  }
  mounts_ = changes_.mounts_over(real_root_);
  build_options_t first = options_;
  bool saved = false;
  int status = build(settings_, first, &saved);
  return_free_memory();
  if (status == interrupted_status || interrupted()) return stop();
  if (!saved) outcome(quiet_not_saved, "", started);
  last_event_ = watch_clock::now();
  watch_outputs();
  let_go_lock();
  size_t count = tree_.size();
  char took[32];
  std::snprintf(took, sizeof took, "%.1f", seconds_since(started));
  say("watching " + std::to_string(count) + (count == 1 ? " folder" : " folders") + " of " +
      printable(message_shown_root()) + " (first build " + took + " s); Ctrl-C stops");
  report_limit();
  int ended = loop();
  if (ended == 1) {
    std::vector<watch_run_t> done;
    runs_.stop(stop_wait_ms, done);
    int quiet_status;
    std::string output;
    quiet_.end(true, stop_wait_ms, quiet_status, output);
    return 1;
  }
  return stop();
}

int watch(const settings_t &settings, const build_options_t &options) {
  std::string real;
  if (!try_real_path(settings.source(), real)) {
    say_error(printable(message_shown_root()) + ": cannot watch the content root");
    return 1;
  }
  watcher_t watcher(settings, options, real);
  return watcher.run();
}
