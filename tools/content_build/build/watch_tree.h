// The watched folders of a content root: a watch per folder, the maps
// between watches and folders (relative to the root, "" for the root), and
// the root's identity.
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/content_build/build/change_watch.h"

class watch_tree_t {
 public:
  // `real_root`: where the root leads, links resolved.
  watch_tree_t(change_watch_t &changes, const std::string &real_root) : changes_(changes), root_(real_root) {}

  const std::string &root() const { return root_; }
  std::string full(const std::string &folder) const { return folder.empty() ? root_ : root_ + "/" + folder; }
  // The folder of a watch, or null for a watch that is not a folder's.
  const std::string *folder_of(int watch) const;
  bool watched(const std::string &folder) const { return watch_of_.count(folder) != 0; }
  size_t size() const { return watch_of_.size(); }

  // Watches a folder and every folder below it but those watched already
  // (the watch first, then the look, so that nothing made in between is
  // missed); the files found go to `files`, when given. Hidden folders are
  // not content, and not watched.
  void add_tree(const std::string &folder, std::vector<std::string> *files);
  // Drops the watches of a folder gone from its place and of those below.
  void forget_tree(const std::string &folder);
  // The kernel ended a watch.
  void dropped(int watch);
  // After lost events: watches every folder there is, and forgets the
  // watches of folders that are gone.
  void resync();

  // A folder the user's watches did not suffice for, once, until cleared.
  std::string limited;

 private:
  bool add_folder(const std::string &folder);

  change_watch_t &changes_;
  std::string root_;
  std::unordered_map<int, std::string> folder_of_;
  std::map<std::string, int> watch_of_;
};
