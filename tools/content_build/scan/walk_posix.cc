// The source walk on POSIX: openat, readdir and fstatat, a thread per core.
// Most of the walk is stat calls, which a thread a core keeps busy.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "tools/content_build/scan/name_checks.h"
#include "tools/content_build/scan/walk.h"

namespace {

struct folder_t {
  std::string path;  // relative to the source, "" for the top
  std::string files;
  std::string racy;
  std::string problems;
  std::vector<std::unique_ptr<folder_t>> children;
};

struct walker_t {
  int top = -1;
  size_t cache_prefix = 0;
  int64_t racy_from = 0;
  std::mutex lock;
  std::condition_variable wake;
  std::vector<folder_t *> queue;
  size_t busy = 0;
  bool failed = false;
};

void add_problem(folder_t &folder, const char *code, int error, const std::string &path) {
  folder.problems.append(code).push_back('\0');
  folder.problems.append(std::to_string(error)).push_back('\0');
  folder.problems.append(path).push_back('\0');
}

// Nanoseconds since the epoch, whole, as Python's st_mtime_ns has them: a
// time set past 2262 (touch -d 2400-01-01) does not fit in 64 bits, and a
// line cut there would never equal the watcher's.
__extension__ typedef __int128 nanoseconds_t;

nanoseconds_t nanoseconds(const struct timespec &t) { return nanoseconds_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

void append_decimal(std::string &out, nanoseconds_t value) {
  // Every time of this era fits 64 bits, which convert without a 128-bit
  // division per digit (a tenth of a no-op's time at 100,000 files).
  if (value >= INT64_MIN && value <= INT64_MAX) {
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, int64_t(value)).ptr);
    return;
  }
  __extension__ typedef unsigned __int128 magnitude_t;
  magnitude_t magnitude = value < 0 ? magnitude_t(0) - magnitude_t(value) : magnitude_t(value);
  char digits[48];
  size_t n = 0;
  do {
    digits[n++] = char('0' + int(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) out.push_back('-');
  while (n > 0) out.push_back(digits[--n]);
}

void add_file(walker_t &walk, folder_t &folder, const std::string &path, const struct stat &st) {
  nanoseconds_t ctime = nanoseconds(st.st_ctim);
  std::string &line = folder.files;
  char text[24];
  line.append(path).push_back('\t');
  line.append(text, std::to_chars(text, text + sizeof text, (long long)st.st_size).ptr).push_back(' ');
  append_decimal(line, nanoseconds(st.st_mtim));
  line.push_back(' ');
  append_decimal(line, ctime);
  line.push_back(' ');
  line.append(text, std::to_chars(text, text + sizeof text, (unsigned long long)st.st_ino).ptr).push_back(' ');
  line.append(text, std::to_chars(text, text + sizeof text, (unsigned long long)st.st_dev).ptr).push_back('\n');
  if (ctime >= walk.racy_from) folder.racy.append(path).push_back('\0');
}

// One entry of a folder open as dir_fd: a file's line, a problem, or a
// subfolder queued. DT_UNKNOWN makes it look for itself.
void scan_entry(walker_t &walk, folder_t &folder, int dir_fd, const std::string &name, unsigned char type,
                const std::string &path) {
  bool is_link = type == DT_LNK;
  bool is_dir = type == DT_DIR;
  struct stat st;
  if (!is_dir) {
    int flags = is_link ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(dir_fd, name.c_str(), &st, flags) != 0) {
      if (errno == ENOENT) {
        // Deleted while we looked: it is gone. A link whose target is gone dangles.
        if (is_link) add_problem(folder, "dangling", 0, path);
      } else {
        add_problem(folder, "stat", errno, path);
      }
      return;
    }
    if (type == DT_UNKNOWN) {
      is_link = S_ISLNK(st.st_mode);
      if (is_link && fstatat(dir_fd, name.c_str(), &st, 0) != 0) {
        add_problem(folder, errno == ENOENT ? "dangling" : "stat", errno == ENOENT ? 0 : errno, path);
        return;
      }
      is_dir = S_ISDIR(st.st_mode) && !is_link;
    }
  }
  if (is_dir) {
    if (const char *problem = name_problem(path, 0)) {
      add_problem(folder, problem, 0, path + "/");
    } else {
      auto child = std::make_unique<folder_t>();
      child->path = path;
      folder.children.push_back(std::move(child));
    }
  } else if (S_ISREG(st.st_mode)) {
    if (const char *problem = name_problem(path, walk.cache_prefix)) {
      add_problem(folder, problem, 0, path);
    } else {
      add_file(walk, folder, path, st);
    }
  } else if (S_ISDIR(st.st_mode)) {
    add_problem(folder, "folder-link", 0, path);
  } else {
    add_problem(folder, "special", 0, path);
  }
}

// Lists one folder: its files' lines and problems, and its subfolders queued.
void scan_folder(walker_t &walk, folder_t &folder) {
  const char *at = folder.path.empty() ? "." : folder.path.c_str();
  int fd = openat(walk.top, at, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *dir = fd < 0 ? nullptr : fdopendir(fd);
  if (!dir) {
    add_problem(folder, "unreadable", errno, folder.path);
    if (fd >= 0) close(fd);
    return;
  }
  struct entry_t {
    std::string name;
    unsigned char type;
  };
  std::vector<entry_t> entries;
  errno = 0;
  while (struct dirent *e = readdir(dir)) {
    if (hidden_name(e->d_name)) continue;
    entries.push_back({e->d_name, e->d_type});
  }
  if (errno != 0) {
    add_problem(folder, "unreadable", errno, folder.path);
    closedir(dir);
    return;
  }
  std::sort(entries.begin(), entries.end(), [](const entry_t &a, const entry_t &b) { return a.name < b.name; });
  std::string prefix = folder.path.empty() ? "" : folder.path + "/";
  for (const entry_t &e : entries) scan_entry(walk, folder, dirfd(dir), e.name, e.type, prefix + e.name);
  closedir(dir);
}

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
    for (auto &child : folder->children) walk.queue.push_back(child.get());
    --walk.busy;
    walk.wake.notify_all();
  }
}

void collect(const folder_t &folder, std::string &files, std::string &racy, std::string &folders,
             std::string &problems) {
  files += folder.files;
  racy += folder.racy;
  problems += folder.problems;
  folders.append(folder.path).push_back('\0');
  for (const auto &child : folder.children) collect(*child, files, racy, folders, problems);
}

// The folder `parent` (relative to the top) opened one name at a time without
// following a link, as the walk reaches it; -1 when it cannot be.
int open_parent(int top, const std::string &parent) {
  int fd = dup(top);
  size_t at = 0;
  while (fd >= 0 && at < parent.size()) {
    size_t end = parent.find('/', at);
    if (end == std::string::npos) end = parent.size();
    int inner = openat(fd, parent.substr(at, end - at).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    fd = inner;
    at = end + 1;
  }
  return fd;
}

}  // namespace

void walk_tree(const std::string &source, size_t cache_prefix, int64_t racy_from, walk_t &out) {
  walker_t walk;
  walk.cache_prefix = cache_prefix;
  walk.racy_from = racy_from;
  walk.top = open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  folder_t top;
  if (walk.top < 0) {
    add_problem(top, "unreadable", errno, "");
  } else {
    walk.queue.push_back(&top);
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads; ++i) workers.emplace_back(work, std::ref(walk));
    work(walk);
    for (auto &t : workers) t.join();
    close(walk.top);
  }
  collect(top, out.files, out.racy, out.folders, out.problems);
}

void walk_paths(const std::string &source, const std::vector<std::string> &paths, size_t cache_prefix,
                int64_t racy_from, walk_t &out) {
  walker_t walk;
  walk.cache_prefix = cache_prefix;
  walk.racy_from = racy_from;
  walk.top = open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  folder_t found;
  if (walk.top < 0) {
    add_problem(found, "unreadable", errno, "");
  } else {
    for (const std::string &path : paths) {
      if (path.empty() || hidden_path(path)) continue;
      size_t cut = path.rfind('/');
      std::string parent = cut == std::string::npos ? "" : path.substr(0, cut);
      std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
      int fd = open_parent(walk.top, parent);
      if (fd < 0) continue;  // gone, or beyond a link to a folder, which the walk does not follow
      scan_entry(walk, found, fd, name, DT_UNKNOWN, path);
      found.children.clear();
      close(fd);
    }
    close(walk.top);
  }
  out.files += found.files;
  out.racy += found.racy;
  out.problems += found.problems;
}
