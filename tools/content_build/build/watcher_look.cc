// The look at changed paths: the files to convert (with their lines), the
// outputs of what is gone removed, new folders watched.
#include <chrono>

#include "tools/content_build/build/detect.h"
#include "tools/content_build/build/files.h"
#include "tools/content_build/build/outputs.h"
#include "tools/content_build/build/watcher.h"
#include "tools/content_build/scan/name_checks.h"
#include "tools/content_build/scan/walk.h"

namespace {

constexpr char atomic_suffix[] = ".atomic";

int64_t wall_clock_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void files_below(const std::string &top, const std::string &prefix, std::vector<std::string> &found) {
  std::vector<folder_entry_t> entries;
  if (!try_list_folder(top, entries)) return;
  for (const folder_entry_t &entry : entries) {
    if (entry.folder) {
      files_below(top + "/" + entry.name, prefix + "/" + entry.name, found);
    } else {
      std::string source = prefix + "/" + entry.name;
      size_t cut = source.size() - (sizeof atomic_suffix - 1);
      if (source.size() > sizeof atomic_suffix - 1 && source.compare(cut, std::string::npos, atomic_suffix) == 0)
        source.resize(cut);
      found.push_back(source);
    }
  }
}

}  // namespace

std::map<std::string, std::string> watcher_t::lines_of(const std::vector<std::string> &paths) const {
  walk_t walk;
  walk_paths(real_root_, paths, cache_prefix_, never_racy, walk);
  std::map<std::string, std::string> lines;
  for (size_t at = 0; at < walk.files.size();) {
    size_t end = walk.files.find('\n', at);
    size_t tab = walk.files.rfind('\t', end);
    lines.emplace(walk.files.substr(at, tab - at), walk.files.substr(tab + 1, end - tab - 1));
    at = end + 1;
  }
  return lines;
}

bool watcher_t::output_is(const std::string &path, bool folder) const {
  for (const std::string &tree : {settings_.cache(), settings_.dep()}) {
    path_status_t status;
    if (try_path_status(tree + "/" + path, status) && !status.link && (folder ? status.folder : status.regular))
      return true;
  }
  return false;
}

std::vector<std::string> watcher_t::outputs_of(const std::string &path) const {
  std::set<std::string> found;
  for (const std::string &tree : {settings_.cache(), settings_.dep()}) {
    std::string top = tree + "/" + path;
    path_status_t status;
    if (try_path_status(top, status) && status.folder && !status.link) {
      std::vector<std::string> files;
      files_below(top, path, files);
      found.insert(files.begin(), files.end());
    } else if (exists_quietly(top) || exists_quietly(top + atomic_suffix)) {
      found.insert(path);
    }
  }
  return std::vector<std::string>(found.begin(), found.end());
}

void watcher_t::gone(const std::string &path) {
  std::vector<std::string> sources = outputs_of(path);
  if (!sources.empty()) batch_->removed += remove_outputs(settings_, sources);
  for (const std::string &source : sources) patch_[source] = "";
  patch_[path] = "";
  tree_.forget_tree(path);
}

std::vector<std::string> watcher_t::changed_files(const std::string &folder) {
  std::vector<folder_entry_t> entries;
  if (!try_list_folder(tree_.full(folder), entries)) return {};
  std::vector<std::string> candidates;
  for (const folder_entry_t &entry : entries) {
    std::string path = folder.empty() ? entry.name : folder + "/" + entry.name;
    if (!entry.folder && !hidden_name(entry.name.c_str()) && !runs_.converting(path) && !pending_.count(path))
      candidates.push_back(path);
  }
  if (!recorded_) recorded_ = recorded_lines(settings_);
  std::vector<std::string> changed;
  for (const auto &[path, line] : lines_of(candidates)) {
    auto patched = patch_.find(path);
    auto known = recorded_->find(path);
    const std::string *last = patched != patch_.end()     ? &patched->second
                              : known != recorded_->end() ? &known->second
                                                          : nullptr;
    if (last == nullptr || *last != line) changed.push_back(path);
  }
  return changed;
}

void watcher_t::look(const std::map<std::string, unsigned> &paths) {
  std::vector<std::pair<std::string, unsigned>> queue(paths.begin(), paths.end());
  std::vector<std::string> files;
  int64_t now = wall_clock_ns();
  int64_t quiet_ns = int64_t(quiet_seconds() * 1e9);
  while (!queue.empty()) {
    auto [path, kinds] = std::move(queue.back());
    queue.pop_back();
    if (hidden_path(path)) continue;  // neither converted nor refused, as in a plain build
    path_status_t status;
    if (!try_path_status(tree_.full(path), status)) {
      gone(path);
      continue;
    }
    if (status.folder) {
      if (output_is(path, false)) gone(path);
      if (!tree_.watched(path)) {
        std::vector<std::string> found;
        tree_.add_tree(path, &found);
        for (const std::string &file : found) {
          // A file of a new folder may still be written (tar x, cp -r): it
          // waits for its close, or for the quiet time without a change.
          path_status_t inner;
          if (try_path_status(tree_.full(file), inner) && inner.regular && !inner.link &&
              now - inner.changed < quiet_ns) {
            writing_[file] = watch_clock::now();
          } else {
            queue.emplace_back(file, change_closed);
          }
        }
      } else {
        // Its time, mode or owner: its files as they are now, converted
        // only where their lines differ from those known.
        for (const std::string &file : changed_files(path)) queue.emplace_back(file, change_closed);
      }
      continue;
    }
    if (!status.regular) {
      gone(path);  // a link to a folder is not followed; a special file is no content
      continue;
    }
    if (writing_.count(path)) continue;  // its close is an event of its own
    if (kinds == change_created && status.links == 1 && !status.link) {
      // Created and not yet closed: converted at its close, or after the
      // quiet time for a file closed without a write.
      writing_[path] = watch_clock::now();
      continue;
    }
    if (output_is(path, true)) gone(path);
    files.push_back(path);
  }
  // A name the tool cannot take gives no line: the build after the quiet
  // period reports it.
  for (const auto &[path, line] : lines_of(files)) runs_.add(path, line);
}
