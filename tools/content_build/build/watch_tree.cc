/*
 * Keeps two maps between kernel watches and root-relative folders in step with the watches made
 * and ended through changes_. add_tree adds, forget_tree and dropped remove, and resync does both
 * after lost events; a watch reached under two names keeps only its newest name.
 */
#include "tools/content_build/build/watch_tree.h"

#include "tools/content_build/build/files.h"
#include "tools/content_build/scan/name_checks.h"

const std::string *watch_tree_t::folder_of(int watch) const {
  auto found = folder_of_.find(watch);
  return found == folder_of_.end() ? nullptr : &found->second;
}

bool watch_tree_t::add_folder(const std::string &folder) {
  bool no_watch_left = false;
  // Only the root, resolved already, may be reached through a link.
  int watch = changes_.watch_folder(full(folder), folder.empty(), no_watch_left);
  if (watch < 0) {
    // Only the first folder that ran out of watches is kept, until limited is cleared.
    if (no_watch_left && limited.empty()) limited = full(folder);
    return false;
  }
  // The same folder under another name (a bind mount) keeps one watch.
  auto old = folder_of_.find(watch);
  if (old != folder_of_.end() && old->second != folder) watch_of_.erase(old->second);
  folder_of_[watch] = folder;
  watch_of_[folder] = watch;
  return true;
}

void watch_tree_t::add_tree(const std::string &top, std::vector<std::string> *files) {
  std::vector<std::string> pending = {top};
  while (!pending.empty()) {
    std::string folder = std::move(pending.back());
    pending.pop_back();
    // A folder already watched is still listed and descended into; one that cannot be watched is
    // skipped with everything below it.
    if (!watched(folder) && !add_folder(folder)) continue;
    std::vector<folder_entry_t> entries;
    if (!try_list_folder(full(folder), entries)) continue;
    for (const folder_entry_t &entry : entries) {
      if (hidden_name(entry.name.c_str())) continue;
      std::string path = folder.empty() ? entry.name : folder + "/" + entry.name;
      if (entry.folder) {
        pending.push_back(path);
      } else if (files != nullptr) {
        files->push_back(path);
      }
    }
  }
}

void watch_tree_t::forget_tree(const std::string &folder) {
  for (auto it = watch_of_.lower_bound(folder); it != watch_of_.end();) {
    const std::string &path = it->first;
    // The root "" takes every key. For "a/b", the keys "a/b", "a/b-x", "a/b/c" and "a/b0" erase
    // the first and third, skip the second and stop at the fourth.
    bool inside =
        path == folder || folder.empty() ||
        (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
    if (!inside) {
      // Sorted: "a/b" < "a/b/c" < "a/b0"; a name with a byte below '/'
      // sorts between, so look on while the prefix holds.
      if (path.compare(0, folder.size(), folder) != 0) break;
      ++it;
      continue;
    }
    changes_.unwatch(it->second);
    folder_of_.erase(it->second);
    it = watch_of_.erase(it);
  }
}

void watch_tree_t::dropped(int watch) {
  auto found = folder_of_.find(watch);
  if (found == folder_of_.end()) return;
  auto named = watch_of_.find(found->second);
  // A newer watch now holding the same name keeps it.
  if (named != watch_of_.end() && named->second == watch) watch_of_.erase(named);
  folder_of_.erase(found);
}

void watch_tree_t::resync() {
  std::vector<std::string> gone;
  for (const auto &[folder, watch] : watch_of_) {
    path_status_t status;
    if (!folder.empty() && !(try_path_status(full(folder), status) && status.folder && !status.link))
      gone.push_back(folder);
  }
  // Forgotten after the loop, since forget_tree erases from watch_of_; the root is never
  // forgotten, and add_tree then watches every folder not yet watched.
  for (const std::string &folder : gone) forget_tree(folder);
  add_tree("", nullptr);
}
