// The source walk on Windows: FindFirstFileExW lists a folder, and each
// file's line comes from the file opened for its attributes only (which no
// writer's sharing refuses), a thread per core.

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "tools/content_build/scan/file_facts_win.h"
#include "tools/content_build/scan/name_checks.h"
#include "tools/content_build/scan/walk.h"

namespace {

// One per folder reached. A worker fills only its own folder's strings, without the lock, and the
// folder owns its children, so the tree keeps sorted order however the threads interleave.
struct folder_t {
  std::string path;  // relative to the source, "" for the top
  std::string files;
  std::string racy;
  std::string problems;
  std::vector<std::unique_ptr<folder_t>> children;
};

// State shared by the workers: `queue` holds folders waiting to be listed, and `busy` counts
// workers in the middle of a scan. `lock` guards both. `top` is the source path that `full` puts
// in front of every relative path.
struct walker_t {
  std::string top;
  size_t cache_prefix = 0;
  int64_t racy_from = 0;
  std::mutex lock;
  std::condition_variable wake;
  std::vector<folder_t *> queue;
  size_t busy = 0;
};

// The problems carry an errno value, as the walk's readers word them.
int errno_of(DWORD error) {
  // Maps Windows errors to the errno values the POSIX walk reports, so the problems are worded
  // alike; any error not listed here becomes EIO.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EIO;
  }
}

void add_problem(folder_t &folder, const char *code, int error, const std::string &path) {
  folder.problems.append(code).push_back('\0');
  folder.problems.append(std::to_string(error)).push_back('\0');
  folder.problems.append(path).push_back('\0');
}

// Times are the signed nanoseconds from `unix_nanoseconds`. A file counts as racy when its change
// time is at or after `racy_from`, so equal values (both 1000) count too.
void add_file(walker_t &walk, folder_t &folder, const std::string &path, const file_facts_t &facts) {
  std::string &line = folder.files;
  line.append(path).push_back('\t');
  line.append(std::to_string(facts.size)).push_back(' ');
  line.append(std::to_string(facts.written)).push_back(' ');
  line.append(std::to_string(facts.changed)).push_back(' ');
  line.append(std::to_string(facts.index)).push_back(' ');
  line.append(std::to_string(facts.volume)).push_back('\n');
  if (facts.changed >= walk.racy_from) folder.racy.append(path).push_back('\0');
}

std::string full(const walker_t &walk, const std::string &path) {
  // The top itself for "", and otherwise the top, '/', then the path: with top `C:/src`, "a/b"
  // gives "C:/src/a/b".
  return path.empty() ? walk.top : walk.top + "/" + path;
}

// One entry: a file's line, a problem, or a subfolder queued. A folder the
// listing found (no link) is known; anything else is looked at.
void scan_entry(walker_t &walk, folder_t &folder, const std::string &path, bool listed_folder) {
  file_facts_t own;
  bool is_dir = listed_folder;
  if (!is_dir) {
    // Opened without following, so a link or junction shows as itself; one that points at a folder
    // reads as folder and link, and so is not queued.
    if (!path_facts(full(walk, path), false, own)) {
      DWORD error = GetLastError();
      // A path that is not found was deleted during the walk and gives nothing.
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        add_problem(folder, "stat", errno_of(error), path);
      return;  // deleted while we looked: it is gone
    }
    is_dir = own.folder && !own.link;
  }
  if (is_dir) {
    if (const char *problem = name_problem(path, 0)) {
      add_problem(folder, problem, 0, path + "/");
    } else {
      auto child = std::make_unique<folder_t>();
      child->path = path;
      folder.children.push_back(std::move(child));
    }
    return;
  }
  // For a link, `seen` becomes the target's facts; a target that is gone is "dangling".
  file_facts_t seen = own;
  if (own.link && !path_facts(full(walk, path), true, seen)) {
    DWORD error = GetLastError();
    bool gone = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    add_problem(folder, gone ? "dangling" : "stat", gone ? 0 : errno_of(error), path);
    return;
  }
  // A link to a folder is reported, never followed.
  if (seen.folder) {
    add_problem(folder, "folder-link", 0, path);
  } else if (const char *problem = name_problem(path, walk.cache_prefix)) {
    add_problem(folder, problem, 0, path);
  } else {
    add_file(walk, folder, path, seen);
  }
}

// Lists one folder: its files' lines and problems, and its subfolders queued.
void scan_folder(walker_t &walk, folder_t &folder) {
  struct entry_t {
    std::string name;
    bool folder;
  };
  std::vector<entry_t> entries;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileExW(wide(full(walk, folder.path) + "/*").c_str(), FindExInfoBasic, &found,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    add_problem(folder, "unreadable", errno_of(GetLastError()), folder.path);
    return;
  }
  // Set only when FindNextFileW fails; ERROR_NO_MORE_FILES marks the end of the listing.
  DWORD error = 0;
  do {
    std::string name = narrow(found.cFileName, wcslen(found.cFileName));
    // In a do-while, `continue` still runs the condition, so FindNextFileW still advances past a
    // skipped name.
    if (name == "." || name == ".." || hidden_name(name.c_str())) continue;
    // Only a folder without a reparse point is trusted from the listing; links go to scan_entry to
    // be looked at.
    bool plain_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    entries.push_back({name, plain_folder});
  } while (FindNextFileW(find, &found) || (error = GetLastError()) != ERROR_NO_MORE_FILES);
  FindClose(find);
  if (error != ERROR_NO_MORE_FILES) {
    add_problem(folder, "unreadable", errno_of(error), folder.path);
    return;
  }
  // Byte order of the UTF-8 names, as in the POSIX walk, so both give the same line order.
  std::sort(entries.begin(), entries.end(), [](const entry_t &a, const entry_t &b) { return a.name < b.name; });
  std::string prefix = folder.path.empty() ? "" : folder.path + "/";
  for (const entry_t &e : entries) scan_entry(walk, folder, prefix + e.name, e.folder);
}

// Each thread, the caller included, loops here. It waits for a queued folder, or for no worker to
// be busy. An empty queue with `busy` at 0 means no folder can still appear, so every thread
// returns. Children are queued only after their parent's scan, while `busy` is still counted.
void work(walker_t &walk) {
  std::unique_lock<std::mutex> hold(walk.lock);
  for (;;) {
    walk.wake.wait(hold, [&] { return !walk.queue.empty() || walk.busy == 0; });
    if (walk.queue.empty()) return;
    folder_t *folder = walk.queue.back();
    walk.queue.pop_back();
    ++walk.busy;
    hold.unlock();
    scan_folder(walk, *folder);
    hold.lock();
    // These pointers stay valid because the parent owns each child through a unique_ptr.
    for (auto &child : folder->children) walk.queue.push_back(child.get());
    --walk.busy;
    walk.wake.notify_all();
  }
}

// Recursing in children order rebuilds depth-first sorted output, whichever thread scanned each
// folder; the top adds its empty path first.
void collect(const folder_t &folder, std::string &files, std::string &racy, std::string &folders,
             std::string &problems) {
  files += folder.files;
  racy += folder.racy;
  problems += folder.problems;
  folders.append(folder.path).push_back('\0');
  for (const auto &child : folder.children) collect(*child, files, racy, folders, problems);
}

// Whether each folder of `parent` (relative to the top) is a folder and no
// link, as the walk reaches it.
bool plain_parent(const walker_t &walk, const std::string &parent) {
  // Checks each prefix in turn: for "a/b", first "a", then "a/b". A missing entry, a file or a
  // link at any step gives false.
  for (size_t at = 0; at < parent.size();) {
    size_t end = parent.find('/', at);
    if (end == std::string::npos) end = parent.size();
    file_facts_t facts;
    if (!path_facts(full(walk, parent.substr(0, end)), false, facts) || !facts.folder || facts.link) return false;
    at = end + 1;
  }
  return true;
}

// The top folder: false, with the problem added, when it cannot be walked.
bool open_top(walker_t &walk, const std::string &source, folder_t &top) {
  walk.top = source;
  file_facts_t facts;
  // ERROR_DIRECTORY stays when the source exists but is no folder, which gives ENOTDIR. The source
  // is followed, so a link to a folder is accepted as the top.
  DWORD error = ERROR_DIRECTORY;
  if (!path_facts(source, true, facts)) {
    error = GetLastError();
  } else if (facts.folder) {
    return true;
  }
  add_problem(top, "unreadable", errno_of(error), "");
  return false;
}

}  // namespace

void walk_tree(const std::string &source, size_t cache_prefix, int64_t racy_from, walk_t &out) {
  walker_t walk;
  walk.cache_prefix = cache_prefix;
  walk.racy_from = racy_from;
  folder_t top;
  if (open_top(walk, source, top)) {
    walk.queue.push_back(&top);
    // hardware_concurrency may return 0, so the count is kept between 1 and 8; the caller is one
    // of the workers.
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads; ++i) workers.emplace_back(work, std::ref(walk));
    work(walk);
    for (auto &t : workers) t.join();
  }
  collect(top, out.files, out.racy, out.folders, out.problems);
}

void walk_paths(const std::string &source, const std::vector<std::string> &paths, size_t cache_prefix,
                int64_t racy_from, walk_t &out) {
  walker_t walk;
  walk.cache_prefix = cache_prefix;
  walk.racy_from = racy_from;
  folder_t found;
  if (open_top(walk, source, found)) {
    for (const std::string &path : paths) {
      if (path.empty() || hidden_path(path)) continue;
      size_t cut = path.rfind('/');
      // Gone, or beyond a link to a folder, which the walk does not follow.
      if (!plain_parent(walk, cut == std::string::npos ? "" : path.substr(0, cut))) continue;
      // Every given path is looked at, none taken as a listed folder.
      scan_entry(walk, found, path, false);
      // A folder adds a child in scan_entry; dropping it makes a folder path give nothing.
      found.children.clear();
    }
  }
  // `folders` is left untouched.
  out.files += found.files;
  out.racy += found.racy;
  out.problems += found.problems;
}
