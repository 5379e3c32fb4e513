// The output trees on Windows. A folder in them is entered only when it is
// a folder itself, not a symbolic link or junction, so nothing outside the
// trees is touched.
#include <windows.h>

#include <algorithm>

#include "tools/content_build/build/files.h"
#include "tools/content_build/build/message.h"
#include "tools/content_build/build/outputs.h"
#include "tools/content_build/scan/file_facts_win.h"

namespace {

// Both trees sit below settings.resources(), and each function here that walks them takes the
// cache tree first.
const char *const trees[] = {"@cache", "@dep"};
const char atomic_suffix[] = ".atomic";

// Splits at each slash: "a/b" gives {"a", "b"}, and "" gives no parts.
std::vector<std::string> split(const std::string &path) {
  std::vector<std::string> parts;
  for (size_t at = 0; at <= path.size() && !path.empty();) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// tree/parts... when each of them is a folder and no link; empty otherwise.
std::string folder_path(const std::string &tree, const std::vector<std::string> &parts, size_t count) {
  std::string path = tree;
  file_facts_t facts;
  // The tree itself must also be a folder and no link, not only the names below it.
  if (!path_facts(path, false, facts) || !facts.folder || facts.link) return "";
  for (size_t i = 0; i < count; ++i) {
    path += "/" + parts[i];
    // path_facts is asked about each prefix in turn, so a link or non-folder met on the way ends
    // the walk with "".
    if (!path_facts(path, false, facts) || !facts.folder || facts.link) return "";
  }
  return path;
}

// Deletes the regular file tree/rel; never a link, nor what a link leads to.
bool remove_file(const std::string &tree, const std::string &rel) {
  std::vector<std::string> parts = split(rel);
  if (parts.empty()) return false;
  // Only the folders above the file are checked here; the file's own name is checked next.
  std::string folder = folder_path(tree, parts, parts.size() - 1);
  if (folder.empty()) return false;
  std::string path = folder + "/" + parts.back();
  file_facts_t facts;
  // A folder or link at the file's own name is left alone and reported as not removed.
  if (!path_facts(path, false, facts) || facts.folder || facts.link) return false;
  if (DeleteFileW(wide(path).c_str())) return true;
  DWORD error = GetLastError();
  // ERROR_FILE_NOT_FOUND is left quiet: the file went away between the check and the delete.
  if (error != ERROR_FILE_NOT_FOUND)
    say_error("cannot remove " + printable(tree + "/" + rel) + ": " + system_words(error));
  return false;
}

// Removes the folders (relative to the tree) that are now empty, up to the tree's top.
void prune(const std::set<std::string> &folders, const std::string &tree) {
  // Longest first, and a child path is always longer than its parent, so a/b is tried before a,
  // which could not go while a/b is there.
  std::vector<std::string> deepest_first(folders.begin(), folders.end());
  std::sort(deepest_first.begin(), deepest_first.end(),
            [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
  for (const std::string &folder : deepest_first) {
    std::vector<std::string> parts = split(folder);
    while (!parts.empty()) {
      // Every level is checked again before RemoveDirectoryW. The climb stops at the first folder
      // that is missing, a link or not empty, and the tree's top is never tried because parts runs
      // out first.
      std::string path = folder_path(tree, parts, parts.size());
      if (path.empty() || !RemoveDirectoryW(wide(path).c_str())) break;
      parts.pop_back();
    }
  }
}

// The folder of a relative path, or "" for a name at the tree's top.
std::string parent_of(const std::string &path) {
  size_t cut = path.rfind('/');
  return cut == std::string::npos ? "" : path.substr(0, cut);
}

bool below_any(const std::string &path, const std::vector<std::string> &folders) {
  for (const std::string &folder : folders)
    if (folder.empty() || path.compare(0, folder.size() + 1, folder + "/") == 0) return true;
  return false;
}

std::string identity_of(const std::string &path) {
  file_facts_t facts;
  if (!path_facts(path, false, facts)) return "";
  // Joins index and changed from path_facts as "index:changed", or "" when the facts cannot be
  // had.
  return std::to_string(facts.index) + ":" + std::to_string(facts.changed);
}

}  // namespace

int remove_outputs(const settings_t &settings, const std::vector<std::string> &gone) {
  // A set, so a source whose output and buffer are both removed, in one tree or both, counts once.
  std::set<std::string> removed;
  for (const char *name : trees) {
    std::string tree = settings.resources() + "/" + name;
    std::set<std::string> emptied;
    for (const std::string &rel : gone) {
      for (const std::string &path : {rel, rel + atomic_suffix}) {
        if (remove_file(tree, path)) {
          removed.insert(rel);
          // Only folders that lost a file are offered to prune.
          emptied.insert(parent_of(path));
        }
      }
    }
    prune(emptied, tree);
  }
  return int(removed.size());
}

int remove_orphans(const settings_t &settings, const std::set<std::string> &sources,
                   const std::vector<std::string> &kept) {
  std::set<std::string> removed;
  // Seven: the length of ".atomic" without its closing zero.
  size_t suffix = sizeof atomic_suffix - 1;
  for (const char *name : trees) {
    std::string tree = settings.resources() + "/" + name;
    std::set<std::string> emptied;
    // A stack of folders still to read, starting at the tree's top ("").
    std::vector<std::string> pending = {""};
    while (!pending.empty()) {
      std::string rel = pending.back();
      pending.pop_back();
      std::vector<std::string> parts = split(rel);
      std::string folder = folder_path(tree, parts, parts.size());
      std::vector<folder_entry_t> entries;
      // A folder that is a link, missing or cannot be listed is skipped, and its files are kept.
      if (folder.empty() || !try_list_folder(folder, entries)) continue;
      for (const folder_entry_t &entry : entries) {
        std::string path = rel.empty() ? entry.name : rel + "/" + entry.name;
        // Folders go on the stack, and folder_path checks each one again when it is read.
        if (entry.folder) {
          pending.push_back(path);
          continue;
        }
        // a/b.atomic maps to source a/b, so a buffer is kept exactly when its source is; a name
        // that is only ".atomic" stays its own source.
        bool buffer = path.size() > suffix && path.compare(path.size() - suffix, suffix, atomic_suffix) == 0;
        std::string source = buffer ? path.substr(0, path.size() - suffix) : path;
        // No type test here: remove_file itself refuses a folder or a link.
        if (!sources.count(source) && !below_any(source, kept) && remove_file(tree, path)) {
          removed.insert(source);
          emptied.insert(rel);
        }
      }
    }
    prune(emptied, tree);
  }
  return int(removed.size());
}

std::map<std::string, std::string> output_folder_lines(const settings_t &settings, const std::set<std::string> &folders,
                                                       int64_t racy_from) {
  std::map<std::string, std::string> lines;
  for (const std::string &folder : folders) {
    for (const char *tree : trees) {
      // "@cache" for the root folder, "@cache/a/b" for folder a/b.
      std::string key = folder.empty() ? tree : std::string(tree) + "/" + folder;
      file_facts_t facts;
      std::string line;
      if (!path_facts(settings.resources() + "/" + key, false, facts)) {
        line = key + "\tmissing\n";
      } else if (facts.changed >= racy_from) {
        line = key + "\tracy\n";
      } else {
        line = key + "\t" + std::to_string(facts.written) + " " + std::to_string(facts.changed) + " " +
               std::to_string(facts.index) + " " + std::to_string(facts.volume) + "\n";
      }
      lines[key] = line;
    }
  }
  return lines;
}

std::set<std::string> names_in_both(const settings_t &settings, const std::string &folder) {
  std::set<std::string> found[2];
  for (int i = 0; i < 2; ++i)
    found[i] = names_in(settings.resources() + "/" + trees[i] + (folder.empty() ? "" : "/" + folder));
  std::set<std::string> both;
  // The intersection of the two listings: a name present in only one tree is dropped.
  for (const std::string &name : found[0])
    if (found[1].count(name)) both.insert(name);
  return both;
}

std::string output_identity(const settings_t &settings, const std::string &source) {
  // Two identities joined by a space, the second empty when the dependency file is missing. A
  // rewritten output is a new file, so its index and change time give a different string.
  return identity_of(settings.cache() + "/" + source) + " " + identity_of(settings.dep() + "/" + source);
}
