/*
 * Hands queued files to tool runs: start groups the queue by kind and splits it over the free
 * jobs, and collect and stop hand ended runs back. A run's files stay in in_flight_ until collect
 * or stop, and going_ keeps each started run under the tag given to runs_.
 */
#include "tools/content_build/build/watch_runs.h"

#include "tools/content_build/build/outputs.h"
#include "tools/content_build/build/tool_runs.h"

namespace {

// A save converts alone and at once; a burst is shared among the jobs.
constexpr size_t most_files = 100;

}  // namespace

void watch_runs_t::start(std::vector<watch_run_t> &ended) {
  size_t free = jobs_ > int(runs_.size()) ? size_t(jobs_) - runs_.size() : 0;
  if (queue_.empty() || free == 0) return;
  std::map<std::string, std::map<std::string, std::string>> by_kind;
  std::vector<std::pair<std::string, std::string>> busy;
  for (auto &[path, line] : queue_) {
    if (in_flight_.count(path)) {
      busy.emplace_back(std::move(path), std::move(line));
      continue;
    }
    // A path queued twice keeps its last line, since the later assignment overwrites; paths still
    // in flight stay queued until their run ends.
    by_kind[kind_of(path, settings_.formats)][path] = std::move(line);
  }
  queue_ = std::move(busy);
  size_t waiting = 0;
  for (const auto &[kind, files] : by_kind) waiting += files.size();
  // Files per run are the waiting files over the free jobs, rounded up and kept between 1 and
  // most_files; 7 files and 2 free jobs give runs of 4 and 3.
  size_t size = std::max<size_t>(1, std::min(most_files, (waiting + free - 1) / free));
  for (auto &[kind, files] : by_kind) {
    auto it = files.begin();
    while (it != files.end()) {
      if (runs_.size() >= size_t(jobs_)) {
        for (; it != files.end(); ++it) queue_.emplace_back(it->first, it->second);
        break;
      }
      watch_run_t run;
      std::vector<std::string> argv = tool_command(settings_, kind);
      for (size_t k = 0; k < size && it != files.end(); ++k, ++it) {
        run.files.push_back(it->first);
        run.lines.push_back(it->second);
        run.before.push_back(output_identity(settings_, it->first));
        argv.push_back(it->first);
      }
      run.run.argv = argv;
      size_t tag = next_tag_++;
      // A run that cannot start ends at once with its start_error, its files never in flight, and
      // the loop goes on with the next files.
      if (!runs_.start(argv, tag, run.run.start_error)) {
        ended.push_back(std::move(run));
        continue;
      }
      run.run.started = true;
      in_flight_.insert(run.files.begin(), run.files.end());
      going_[tag] = std::move(run);
    }
  }
}

void watch_runs_t::collect(std::vector<watch_run_t> &ended) {
  std::vector<std::pair<size_t, run_t>> done;
  runs_.collect(done);
  for (auto &[tag, run] : done) {
    watch_run_t &going = going_[tag];
    going.run = std::move(run);
    for (const std::string &file : going.files) in_flight_.erase(file);
    ended.push_back(std::move(going));
    going_.erase(tag);
  }
}

void watch_runs_t::stop(int wait_ms, std::vector<watch_run_t> &ended) {
  std::vector<std::pair<size_t, run_t>> done;
  runs_.stop(wait_ms, &done);
  for (auto &[tag, run] : done) {
    watch_run_t &going = going_[tag];
    going.run = std::move(run);
    ended.push_back(std::move(going));
  }
  // After a stop no run is tracked and any file may start again; the queue is left as it is.
  going_.clear();
  in_flight_.clear();
}
