/*
 * Deletes build outputs under the two trees and reports folder and file identities, on POSIX.
 * Every deletion goes through remove_file, which opens the tree and then each folder name with
 * openat under O_NOFOLLOW, checks that the last name is a regular file, and unlinks it relative to
 * that folder. prune then climbs from each folder that lost a file, removing folders until one is
 * not empty. remove_outputs works from a given list of sources and remove_orphans from a walk of
 * the trees. Both count sources, not files, so a source whose output and .atomic buffer both go
 * counts once.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/content_build/build/message.h"
#include "tools/content_build/build/outputs.h"

namespace {

// Both trees sit below settings.resources(), and each function here that walks them takes the
// cache tree first.
const char *const trees[] = {"@cache", "@dep"};
// An output's buffer is its own path with this ending: the buffer of a/b is a/b.atomic.
const char atomic_suffix[] = ".atomic";
// O_NOFOLLOW makes an open fail when the last name is a link, and O_DIRECTORY makes it fail on
// anything but a folder, so each step of open_folder lands on a real folder.
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Splits at each slash: "a/b" gives {"a", "b"}, "" gives no parts, and "a/" gives {"a", ""}.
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

// tree/parts..., opened one name at a time without following a link: a link
// in an output tree leads out of it. -1 when any part is missing or no folder.
int open_folder(const std::string &tree, const std::vector<std::string> &parts, size_t count) {
  // The tree's own last name is checked too, while the names above it are followed as usual.
  int fd = open(tree.c_str(), folder_flags);
  for (size_t i = 0; fd >= 0 && i < count; ++i) {
    int inner = openat(fd, parts[i].c_str(), folder_flags);
    // Each step keeps only the newest descriptor, so one is open at a time, and a failed openat
    // leaves -1 with nothing to close.
    close(fd);
    fd = inner;
  }
  return fd;
}

// Deletes the regular file tree/rel; never a link, nor what a link leads to.
bool remove_file(const std::string &tree, const std::string &rel) {
  std::vector<std::string> parts = split(rel);
  if (parts.empty()) return false;
  // Only the folders above the file are opened, and the file's own name is then looked at and
  // unlinked relative to that descriptor, so the check and the unlink name the same folder.
  int fd = open_folder(tree, parts, parts.size() - 1);
  if (fd < 0) return false;
  struct stat st;
  bool removed = false;
  if (fstatat(fd, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
    removed = unlinkat(fd, parts.back().c_str(), 0) == 0;
    // ENOENT is left quiet: the file went away between the check and the unlink.
    if (!removed && errno != ENOENT) say_error("cannot remove " + printable(tree + "/" + rel) + ": " + strerror(errno));
  }
  close(fd);
  return removed;
}

// Removes the folders (relative to the tree) that are now empty, up to the tree's top.
void prune(const std::set<std::string> &folders, const std::string &tree) {
  // Sorted longest first, and a child path is always longer than its parent, so with {"a", "a/b"}
  // the removal of a/b comes before that of a, which would fail while a/b is there.
  std::vector<std::string> deepest_first(folders.begin(), folders.end());
  std::sort(deepest_first.begin(), deepest_first.end(),
            [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
  for (const std::string &folder : deepest_first) {
    std::vector<std::string> parts = split(folder);
    while (!parts.empty()) {
      // Each pass drops the last name and climbs one level: for "a/b" it tries a/b, then a, and
      // stops at the first that is missing or not empty. The tree itself is never removed because
      // parts runs out first.
      int fd = open_folder(tree, parts, parts.size() - 1);
      if (fd < 0) break;
      bool gone = unlinkat(fd, parts.back().c_str(), AT_REMOVEDIR) == 0;
      close(fd);
      if (!gone) break;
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

// Inode and status-change time of the name itself (lstat), as "inode:seconds.nanoseconds", or ""
// when it cannot be read.
std::string identity_of(const std::string &path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "";
  return std::to_string((unsigned long long)st.st_ino) + ":" + std::to_string((long long)st.st_ctim.tv_sec) + "." +
         std::to_string((long)st.st_ctim.tv_nsec);
}

}  // namespace

int remove_outputs(const settings_t &settings, const std::vector<std::string> &gone) {
  // A set, so a source whose files go from both trees counts once.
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
      // A folder that cannot be opened (missing, a link, gone meanwhile) is skipped, and its files
      // are left.
      int fd = open_folder(tree, parts, parts.size());
      DIR *dir = fd < 0 ? nullptr : fdopendir(fd);
      if (dir == nullptr) {
        if (fd >= 0) close(fd);
        continue;
      }
      // All names are read before any is removed, so deletions do not change the listing being
      // read.
      std::vector<std::pair<std::string, unsigned char>> entries;
      while (struct dirent *e = readdir(dir)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) entries.emplace_back(e->d_name, e->d_type);
      }
      for (auto &[entry, type] : entries) {
        std::string path = rel.empty() ? entry : rel + "/" + entry;
        if (type == DT_UNKNOWN) {
          struct stat st;
          if (fstatat(dirfd(dir), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
          // Anything that is neither folder nor regular file counts as a link: it is not entered
          // and not removed.
          type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_DIR) {
          pending.push_back(path);
          continue;
        }
        // path.size() > suffix means a name that is only ".atomic" stays its own source.
        bool buffer = path.size() > suffix && path.compare(path.size() - suffix, suffix, atomic_suffix) == 0;
        std::string source = buffer ? path.substr(0, path.size() - suffix) : path;
        // A buffer goes with its source: a/b.atomic is kept exactly when a/b is a source or lies
        // below a kept folder.
        if (type == DT_REG && !sources.count(source) && !below_any(source, kept) && remove_file(tree, path)) {
          removed.insert(source);
          emptied.insert(rel);
        }
      }
      closedir(dir);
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
      struct stat st;
      std::string line;
      if (lstat((settings.resources() + "/" + key).c_str(), &st) != 0) {
        line = key + "\tmissing\n";
      } else if (int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec >= racy_from) {
        line = key + "\tracy\n";
      } else {
        auto ns = [](const struct timespec &t) { return std::to_string(int64_t(t.tv_sec) * 1000000000 + t.tv_nsec); };
        line = key + "\t" + ns(st.st_mtim) + " " + ns(st.st_ctim) + " " +
               std::to_string((unsigned long long)st.st_ino) + " " + std::to_string((unsigned long long)st.st_dev) +
               "\n";
      }
      lines[key] = line;
    }
  }
  return lines;
}

std::set<std::string> names_in_both(const settings_t &settings, const std::string &folder) {
  std::set<std::string> found[2];
  for (int i = 0; i < 2; ++i) {
    // A folder that does not open contributes no names, so the answer is then empty.
    std::string path = settings.resources() + "/" + trees[i] + (folder.empty() ? "" : "/" + folder);
    if (DIR *dir = opendir(path.c_str())) {
      while (struct dirent *e = readdir(dir)) found[i].insert(e->d_name);
      closedir(dir);
    }
  }
  std::set<std::string> both;
  for (const std::string &name : found[0])
    if (found[1].count(name)) both.insert(name);
  return both;
}

std::string output_identity(const settings_t &settings, const std::string &source) {
  // Example: a cache output with inode 12 changed at 5 s 250 ns and no dependency file gives
  // "12:5.250 "; a rename gives a new inode, so the string changes.
  return identity_of(settings.cache() + "/" + source) + " " + identity_of(settings.dep() + "/" + source);
}
