/*
 * Decides which sources to convert. The scan's blob is split into path and signature views, and
 * the folders that hold files are gathered. Without a record whose settings can be read, every
 * source is converted and an orphan sweep is asked for. Otherwise the output-folder lines are
 * compared with the record's, so that only changed output folders are listed. Each source is then
 * judged: first in step with the record's lines, then by path. Recorded paths left over are
 * reported as gone, or are kept when their folder could not be read.
 */
#include "tools/content_build/build/detect.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "tools/content_build/build/outputs.h"

const char line_failed[] = "failed";
const char line_pending[] = "pending";
const char line_racy[] = "racy";
const char line_missing[] = "missing";

namespace {

// Splits on every single space and keeps empty fields: "a  b" gives a, "", b, and "" gives one
// empty word.
std::vector<std::string> words(const std::string &text) {
  std::vector<std::string> out;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The first difference between two signatures of one file, in the user's
// terms: a new inode always comes with a new status-change time, so identity
// is told first.
const char *what_changed(const std::string &before, const std::string &after) {
  // The marker lines are told apart before any field is split. Any other marker, such as
  // line_racy, is one word, so the count test below answers "no usable record".
  if (before == line_failed) return "failed last time";
  if (before == line_pending) return "not converted last time";
  if (before == line_missing) return "an output missing";
  std::vector<std::string> old_fields = words(before), new_fields = words(after);
  // A signature has five fields: size, mtime, ctime, inode, device. The table checks them in the
  // order 0, 1, 3, 4, 2, so a file replaced by rename, whose inode and ctime both differ, is
  // reported as "identity".
  if (old_fields.size() != 5 || new_fields.size() != 5) return "no usable record";
  static const std::pair<int, const char *> changes[] = {
      {0, "contents or size"}, {1, "modification time"}, {3, "identity"}, {4, "identity"}, {2, "status-change time"}};
  for (const auto &[index, text] : changes)
    if (old_fields[size_t(index)] != new_fields[size_t(index)]) return text;
  return "no usable record";
}

template <typename visit_t>
void each_line(const std::string &blob, visit_t visit) {
  // A last line with no '\n' after it is skipped.
  for (size_t at = 0; at < blob.size();) {
    size_t end = blob.find('\n', at);
    if (end == std::string::npos) break;
    visit(std::string_view(blob).substr(at, end - at));
    at = end + 1;
  }
}

// The '/' after the folder keeps "a/bc" from counting as below "a/b". which points into folders
// and is valid while that vector lives.
bool below(const std::string &path, const std::vector<refused_source_t> &folders, const std::string **which) {
  for (const refused_source_t &folder : folders) {
    if (path.compare(0, folder.path.size() + 1, folder.path + "/") == 0) {
      *which = &folder.why;
      return true;
    }
  }
  return false;
}

}  // namespace

// "a/b/c.png" gives "a/b"; "c.png" gives "".
std::string folder_of(const std::string &path) {
  size_t cut = path.rfind('/');
  return cut == std::string::npos ? "" : path.substr(0, cut);
}

void plan_build(const settings_t &settings, const source_scan_t &scan, const state_t *old, const std::string &old_lines,
                bool tool_same, plan_t &plan) {
  // Views into the two blobs, which outlive the plan's making: 100,000 lines
  // cost no allocation each.
  std::vector<std::pair<std::string_view, std::string_view>> lines;
  // The "/" start differs from the top level's "", so the first line's folder is always inserted.
  // Later, runs of one folder insert only once.
  std::string_view last_folder = "/";
  each_line(scan.blob, [&](std::string_view line) {
    size_t tab = line.rfind('\t');
    lines.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    size_t slash = line.substr(0, tab).rfind('/');
    std::string_view folder = slash == std::string_view::npos ? std::string_view() : line.substr(0, slash);
    if (folder != last_folder) plan.folders.insert(std::string(folder));
    last_folder = folder;
  });
  plan.output_lines = output_folder_lines(settings, plan.folders, never_racy);
  std::map<std::string, std::string> old_formats;
  // Without old state or readable settings, nothing can be compared, so every source converts and
  // plan.orphan_sweep is set.
  if (old == nullptr || !formats_from_bytes(old->settings, old_formats)) {
    for (const auto &[path, signature] : lines) {
      plan.convert.emplace_back(path);
      plan.why.push_back("no usable record");
    }
    plan.orphan_sweep = true;
    plan.unreadable_sources = scan.unreadable;
    return;
  }
  // Output folders that changed since the last build: look for missing outputs.
  std::unordered_map<std::string, std::string> old_outputs;
  // Each old output line is stored under its text before the last tab, with its newline restored,
  // so it compares with plan.output_lines' values as whole lines.
  each_line(old->outputs, [&](std::string_view line) {
    old_outputs.emplace(std::string(line.substr(0, line.rfind('\t'))), std::string(line) + "\n");
  });
  std::map<std::string, std::set<std::string>, std::less<>> present;
  // Only the keys whose line is new or differs get their folder's names fetched, once per folder;
  // unchanged folders are not listed.
  for (const auto &[key, line] : plan.output_lines) {
    auto found = old_outputs.find(key);
    if (found == old_outputs.end() || found->second != line) {
      std::string folder = key.find('/') == std::string::npos ? "" : key.substr(key.find('/') + 1);
      if (!present.count(folder)) present[folder] = names_in_both(settings, folder);
    }
  }
  bool same_formats = old_formats == settings.formats;
  // The reasons are checked in a fixed order: tool, kind, new, signature, missing output. The
  // first that holds is the one recorded. Kinds are compared only when the format tables differ.
  auto judge = [&](std::string_view path, std::string_view signature, const std::string_view *recorded) {
    const char *reason = nullptr;
    if (!tool_same) {
      reason = "the tool changed";
    } else if (!same_formats &&
               kind_of(std::string(path), settings.formats) != kind_of(std::string(path), old_formats)) {
      reason = "the settings changed";
    } else if (recorded == nullptr) {
      reason = "new";
    } else if (*recorded != signature) {
      reason = what_changed(std::string(*recorded), std::string(signature));
    } else if (!present.empty()) {
      size_t slash = path.rfind('/');
      auto folder = present.find(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
      if (folder != present.end() && !folder->second.count(std::string(path.substr(slash + 1))))
        reason = "an output missing";
    }
    if (reason != nullptr) {
      plan.convert.emplace_back(path);
      plan.why.push_back(reason);
    }
  };
  // The record lists the sources in the walk's order: while both agree on the
  // path, they are compared in step, with no table of either. A file added
  // or deleted ends that; the rest is matched by path.
  struct recorded_t {
    std::string_view line, path, signature;
  };
  std::vector<recorded_t> recorded;
  each_line(old_lines, [&](std::string_view line) {
    size_t tab = line.rfind('\t');
    recorded.push_back({line, line.substr(0, tab), tab == std::string_view::npos ? "" : line.substr(tab + 1)});
  });
  // If the walk gives a, b, c, d and the record gives a, b, x, c, d, then a and b compare in step.
  // c and d are found through before, and x is left over.
  size_t in_step = 0;
  while (in_step < lines.size() && in_step < recorded.size() && lines[in_step].first == recorded[in_step].path) {
    judge(lines[in_step].first, lines[in_step].second, &recorded[in_step].signature);
    ++in_step;
  }
  // The keys are views into old_lines, which lives beyond the plan's making.
  std::unordered_map<std::string_view, std::string_view> before;
  for (size_t i = in_step; i < recorded.size(); ++i) before.emplace(recorded[i].path, recorded[i].signature);
  std::unordered_set<std::string_view> seen;
  for (size_t i = in_step; i < lines.size(); ++i) {
    const auto &[path, signature] = lines[i];
    seen.insert(path);
    auto found = before.find(path);
    judge(path, signature, found == before.end() ? nullptr : &found->second);
  }
  std::map<std::string, bool> unreadable_named;
  for (const refused_source_t &folder : scan.unreadable) unreadable_named[folder.path] = false;
  // Only recorded paths that the walk did not meet are considered. Those below an unreadable
  // folder keep their old line and take that folder's reason; the rest are gone.
  for (size_t i = in_step; i < recorded.size(); ++i) {
    if (seen.count(recorded[i].path)) continue;
    std::string path(recorded[i].path);
    const std::string *why = nullptr;
    if (below(path, scan.unreadable, &why)) {
      // Its folder cannot be read: not deleted, and its outputs stay.
      plan.kept_lines.append(recorded[i].line).push_back('\n');
      plan.unreadable_sources.push_back({path, *why});
      for (auto &[folder, named] : unreadable_named)
        if (path.compare(0, folder.size() + 1, folder + "/") == 0) named = true;
    } else {
      plan.gone.push_back(path);
    }
  }
  // A folder that cannot be read and held no recorded source fails as itself.
  for (const refused_source_t &folder : scan.unreadable)
    if (!unreadable_named[folder.path]) plan.unreadable_sources.push_back(folder);
}
