#include "tools/content_build/build/build.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "tools/content_build/build/detect.h"
#include "tools/content_build/build/files.h"
#include "tools/content_build/build/interrupt.h"
#include "tools/content_build/build/lock.h"
#include "tools/content_build/build/message.h"
#include "tools/content_build/build/outputs.h"
#include "tools/content_build/build/run_pool.h"
#include "tools/content_build/build/run_verdict.h"
#include "tools/content_build/build/source_scan.h"
#include "tools/content_build/build/state.h"
#include "tools/content_build/build/summary.h"
#include "tools/content_build/build/tool_identity.h"
#include "tools/content_build/build/tool_runs.h"

namespace {

constexpr int interrupted_status = 2;

std::string joined_outputs(const std::map<std::string, std::string> &lines) {
  std::string out;
  for (const auto &[key, line] : lines) out += line;
  return out;
}

// The record of the sources: each file's line from the walk, or the word
// that makes the next build look at it again.
std::string record_lines(const source_scan_t &scan, const std::unordered_map<std::string, const char *> &not_done,
                         const std::string &kept) {
  if (not_done.empty() && scan.racy.empty()) return scan.blob + kept;
  std::string lines;
  lines.reserve(scan.blob.size() + kept.size());
  for (size_t at = 0; at < scan.blob.size();) {
    size_t end = scan.blob.find('\n', at);
    size_t tab = scan.blob.rfind('\t', end);
    std::string path = scan.blob.substr(at, tab - at);
    auto found = not_done.find(path);
    if (found != not_done.end()) {
      lines += path + "\t" + found->second + "\n";
    } else if (scan.racy.count(path)) {
      // Changed within the clock tick the build started in: it could change
      // again unseen with the same line ("racily clean"), so no walk equals it.
      lines += path + "\t" + line_racy + "\n";
    } else {
      lines.append(scan.blob, at, end + 1 - at);
    }
    at = end + 1;
  }
  return lines + kept;
}

void explain(const plan_t &plan) {
  for (size_t i = 0; i < plan.convert.size(); ++i) say("explain: " + printable(plan.convert[i]) + ": " + plan.why[i]);
  for (const std::string &path : plan.gone) say("explain: " + printable(path) + ": deleted");
}

std::string shown_command(const tool_run_t &run) {
  std::string line;
  for (size_t i = 0; i < run.argv.size() - run.files.size(); ++i) line += (i ? " " : "") + printable(run.argv[i]);
  return line + " (" + std::to_string(run.files.size()) + (run.files.size() == 1 ? " file)" : " files)");
}

struct outcome_t {
  summary_t summary;
  std::unordered_map<std::string, const char *> not_done;
};

// Runs the tool over the plan's files and counts each file from the facts: a
// file is converted when the run wrote both its outputs anew and the tool
// named it in no error.
void convert(const settings_t &settings, const build_options_t &options, const plan_t &plan, outcome_t &outcome) {
  std::vector<tool_run_t> groups = group_runs(settings, plan.convert, options.jobs);
  std::vector<run_t> runs(groups.size());
  std::vector<std::vector<std::string>> before(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) runs[i].argv = groups[i].argv;
  for (const std::string &path : plan.convert) outcome.not_done[path] = line_pending;
  run_all(
      runs, options.jobs, options.stop_after,
      [&](size_t i) {
        // What each output was just before its run.
        for (const std::string &file : groups[i].files) before[i].push_back(output_identity(settings, file));
        if (options.verbose) say("run: " + shown_command(groups[i]));
      },
      [&](size_t i) {
        const run_t &run = runs[i];
        const tool_run_t &group = groups[i];
        pass_on(run.output);
        std::vector<file_verdict_t> verdicts = judge_run(settings, group.files, before[i], run, interrupted());
        bool any_failed = false;
        for (size_t k = 0; k < group.files.size(); ++k) {
          const std::string &file = group.files[k];
          if (verdicts[k].verdict == verdict_t::converted) {
            ++outcome.summary.converted;
            outcome.not_done.erase(file);
          } else if (verdicts[k].verdict == verdict_t::failed) {
            any_failed = true;
            outcome.not_done[file] = line_failed;
            outcome.summary.failed.push_back(verdicts[k].failure);
          }
        }
        return any_failed;
      });
  for (size_t i = 0; i < runs.size(); ++i)
    if (!runs[i].started && runs[i].start_error.empty() && !interrupted())
      outcome.summary.not_attempted += int(groups[i].files.size());
}

// After the runs: an output folder that changed while they ran (a deletion
// by hand, say) is looked into, and its files whose outputs are not both
// there are converted next time. Each line is taken before the look, so a
// deletion after it shows next time.
std::map<std::string, std::string> check_outputs(const settings_t &settings, const plan_t &plan,
                                                 const source_scan_t &scan, outcome_t &outcome) {
  // After the clock's next tick, the runs' own changes to a folder are older
  // than the look, and the folder is recorded as it is rather than as racy.
  int64_t now = never_racy;
  file_clock_next_tick(settings.build_folder(), now);
  std::map<std::string, std::string> lines = output_folder_lines(settings, plan.folders, now);
  std::set<std::string> changed;
  for (const auto &[key, line] : lines) {
    auto old = plan.output_lines.find(key);
    if (old == plan.output_lines.end() || old->second != line)
      changed.insert(key.find('/') == std::string::npos ? "" : key.substr(key.find('/') + 1));
  }
  if (changed.empty()) return lines;
  std::map<std::string, std::set<std::string>, std::less<>> present;
  for (const std::string &folder : changed) present[folder] = names_in_both(settings, folder);
  std::string_view blob = scan.blob;
  for (size_t at = 0; at < blob.size();) {
    size_t end = blob.find('\n', at);
    std::string_view path = blob.substr(at, blob.rfind('\t', end) - at);
    at = end + 1;
    size_t slash = path.rfind('/');
    auto folder = present.find(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
    if (folder == present.end()) continue;
    std::string source(path);
    if (!outcome.not_done.count(source) && !folder->second.count(source.substr(slash + 1)))
      outcome.not_done[source] = line_missing;
  }
  return lines;
}

int finish(summary_t summary, const build_options_t &options) {
  // Runs end in any order; the list is the same for the same tree.
  std::stable_sort(summary.failed.begin(), summary.failed.end(),
                   [](const failed_source_t &a, const failed_source_t &b) { return a.path < b.path; });
  bool did = summary.converted || summary.removed || !summary.failed.empty() || summary.not_attempted;
  if (!options.dry_run && !options.quiet) say("Leaving directory '" + printable(message_shown_root()) + "'");
  if (!options.quiet || did) say_summary(summary, options.colour);
  if (interrupted()) {
    say_error("interrupted");
    return interrupted_status;
  }
  return summary.failed.empty() ? 0 : 1;
}

}  // namespace

int build(const settings_t &settings, const build_options_t &options, bool *state_saved) {
  bool saved_here = false;
  if (state_saved == nullptr) state_saved = &saved_here;
  *state_saved = false;
  std::string folder = settings.build_folder();
  bool has_record = !(options.dry_run && !is_folder(folder));
  int64_t racy_from = never_racy;
  state_t old;
  bool has_old = false;
  build_lock_t lock;
  if (has_record) {
    if (!make_folders(folder)) return 1;
    lock_result_t locked = options.lock_held ? lock_result_t::held : lock.take(folder);
    if (locked == lock_result_t::interrupted) {
      say_error("interrupted");
      return interrupted_status;
    }
    if (locked == lock_result_t::failed || !file_clock_next_tick(folder, racy_from)) return 1;
    std::string note;
    has_old = load_state(folder, old, note);
    if (!note.empty()) say_error(note);
  }
  source_scan_t scan;
  if (!scan_sources(settings, racy_from, has_old ? files_path(folder, old) : "", scan)) return 1;
  std::string tool;
  bool tool_same = false;
  if (!tool_record(settings.tool, has_old ? old.tool : "", tool, tool_same)) return 1;
  summary_t refused;
  for (const refused_source_t &entry : scan.refused) refused.failed.push_back({entry.path, 0, entry.why});
  if (!options.dry_run && !options.quiet) say("Entering directory '" + printable(message_shown_root()) + "'");

  // The common no-op: the same tool, settings and sources, and every output
  // folder as the last build left it.
  std::set<std::string> folders;
  if (has_old && tool_same && scan.same && old.settings == settings.to_bytes()) {
    std::string_view blob = scan.blob, last = "/";
    for (size_t at = 0; at < blob.size();) {
      size_t end = blob.find('\n', at);
      std::string_view path = blob.substr(at, blob.rfind('\t', end) - at);
      size_t slash = path.rfind('/');
      std::string_view folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
      if (folder != last) folders.insert(std::string(folder));
      last = folder;
      at = end + 1;
    }
    if (joined_outputs(output_folder_lines(settings, folders, never_racy)) == old.outputs) {
      if (!options.quiet) say(options.dry_run ? "would convert 0 file(s) in 0 run(s)" : "no work to do");
      *state_saved = true;
      return finish(refused, options);
    }
  }
  std::string old_lines;
  // The record was read for the walk's comparison already.
  bool read_already = has_old && !scan.previous.empty() && files_of_state(old, scan.previous);
  if (read_already) old_lines = std::move(scan.previous);
  if (has_old && !read_already && !load_files(folder, old, old_lines)) {
    say_error(state_damaged);
    has_old = false;
  }
  plan_t plan;
  plan_build(settings, scan, has_old ? &old : nullptr, old_lines, tool_same, plan);
  if (options.explain) explain(plan);
  if (options.dry_run) {
    std::vector<tool_run_t> runs = group_runs(settings, plan.convert, options.jobs);
    std::string line = "would convert " + std::to_string(plan.convert.size()) + " file(s) in " +
                       std::to_string(runs.size()) + " run(s)";
    if (!plan.gone.empty())
      line += " and remove the outputs of " + std::to_string(plan.gone.size()) + " deleted source(s)";
    say(line);
    if (options.verbose)
      for (const tool_run_t &run : runs) say("run: " + shown_command(run));
    return 0;
  }
  outcome_t outcome;
  outcome.summary = refused;
  for (const refused_source_t &entry : plan.unreadable_sources)
    outcome.summary.failed.push_back({entry.path, 0, entry.why});
  if (interrupted()) return finish(outcome.summary, options);
  bool writes = plan.orphan_sweep || !plan.gone.empty() || !plan.convert.empty();
  if (writes && options.before_writing && !options.before_writing()) return interrupted_status;
  if (plan.orphan_sweep) {
    std::set<std::string> sources;
    for (size_t at = 0; at < scan.blob.size();) {
      size_t end = scan.blob.find('\n', at);
      sources.insert(scan.blob.substr(at, scan.blob.rfind('\t', end) - at));
      at = end + 1;
    }
    std::vector<std::string> kept;
    for (const refused_source_t &entry : scan.unreadable) kept.push_back(entry.path);
    outcome.summary.removed = remove_orphans(settings, sources, kept);
  } else if (!plan.gone.empty()) {
    outcome.summary.removed = remove_outputs(settings, plan.gone);
  }
  // The state is written once, after the runs. A kill before that leaves the
  // last build's record, which claims nothing this build changed: each file
  // it converted or removed differs from that record and is looked at again.
  state_t state{tool, settings.to_bytes(), "", ""};
  if (!writes && !options.quiet) say("no work to do");
  if (options.quiet && !plan.convert.empty()) {
    // The watcher's quiet build may be killed in its runs. A record of the
    // sources as walked, with the files to convert pending, is then what
    // the watcher writes its own conversions into, rather than a damaged or
    // missing one that would make the next build convert everything.
    std::unordered_map<std::string, const char *> pending;
    for (const std::string &path : plan.convert) pending[path] = line_pending;
    state_t early{tool, settings.to_bytes(), joined_outputs(plan.output_lines), ""};
    if (!save_state(folder, early, record_lines(scan, pending, plan.kept_lines))) return 1;
  }
  convert(settings, options, plan, outcome);
  state.outputs = joined_outputs(check_outputs(settings, plan, scan, outcome));
  if (!save_state(folder, state, record_lines(scan, outcome.not_done, plan.kept_lines))) return 1;
  *state_saved = true;
  return finish(outcome.summary, options);
}
