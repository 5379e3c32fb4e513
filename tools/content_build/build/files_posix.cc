/*
 * The POSIX side of the file service. It covers reads into one growing buffer, writes through a
 * temporary file and a rename, stat-based questions, resolving paths, listing folders, file
 * signatures and a clock read from file timestamps. write_atomic's open, write, close and rename
 * go through the files_io table so that a test can swap it out. The other functions call the
 * system directly. Failures that are said use errno through say_cannot.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tools/content_build/build/files.h"
#include "tools/content_build/build/files_io_posix.h"
#include "tools/content_build/build/message.h"

files_io_t &files_io() {
  // ::open takes a variable argument list, so it is wrapped in a lambda that has the table's fixed
  // signature. The table is made once and lives for the whole program.
  static files_io_t table = {[](const char *path, int flags, mode_t mode) { return ::open(path, flags, mode); },
                             ::write, ::close, ::rename};
  return table;
}

namespace {

// A short write advances and goes on, and EINTR retries. A write of 0 bytes counts as failure, so
// the loop cannot spin.
bool write_all(int fd, const char *data, size_t size) {
  while (size > 0) {
    ssize_t n = files_io().write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

void say_cannot(const char *what, const std::string &path) {
  say_error("cannot " + std::string(what) + " " + printable(path) + ": " + strerror(errno));
}

// The process id keeps two processes apart: "state" written by process 4242 goes first to
// "state.4242.tmp".
std::string temporary_beside(const std::string &path) { return path + "." + std::to_string(getpid()) + ".tmp"; }

}  // namespace

bool try_read_file(const std::string &path, std::string &data) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  data.clear();
  // Read in place, at the size the file says: a record of 100,000 sources
  // is megabytes, which a growing string would copy again and again.
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(size_t(st.st_size) + 1);
  for (;;) {
    size_t used = data.size();
    // At least 64 KiB stays free for each read. The buffer grows by a further half of what is
    // held, so growth is geometric, and the string is resized to its capacity so that read can
    // fill the tail.
    if (data.capacity() - used < 65536) data.reserve(used + 65536 + used / 2);
    data.resize(data.capacity());
    ssize_t n = read(fd, data.data() + used, data.size() - used);
    // The length is cut back to what was read before the EINTR retry, so no garbage is kept.
    data.resize(n > 0 ? used + size_t(n) : used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
  }
  close(fd);
  return true;
}

bool write_atomic(const std::string &path, const std::string &data) {
  std::string temp = temporary_beside(path);
  int fd = files_io().open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    say_cannot("write", temp);
    return false;
  }
  bool written = write_all(fd, data.data(), data.size());
  // A failing close also counts as failure, and then the rename is skipped, so the old file stays
  // whole.
  if (files_io().close(fd) != 0) written = false;
  if (!written || files_io().rename(temp.c_str(), path.c_str()) != 0) {
    say_cannot("write", path);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

void unlink_quietly(const std::string &path) { unlink(path.c_str()); }

// stat follows links, while is_link and exists_quietly use lstat, so a dangling link exists but is
// neither a folder nor a link target.
bool is_folder(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_link(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool exists_quietly(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool is_executable_file(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool try_real_path(const std::string &path, std::string &real) {
  char *resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  real = resolved;
  free(resolved);
  return true;
}

bool try_read_link(const std::string &path, std::string &target) {
  char buffer[PATH_MAX];
  // readlink does not end the text with a NUL. A result that fills the buffer may be cut short, so
  // it is refused.
  ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
  if (n < 0 || size_t(n) >= sizeof buffer) return false;
  target.assign(buffer, size_t(n));
  return true;
}

// Two paths are the same file when, after their links are followed, they share both inode and
// device.
bool same_file(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_ino == sb.st_ino && sa.st_dev == sb.st_dev;
}

std::string working_folder() {
  char *here = getcwd(nullptr, 0);
  if (here == nullptr) return ".";
  std::string path = here;
  free(here);
  return path;
}

std::string resolved_path(const std::string &path) {
  std::string absolute = !path.empty() && path[0] == '/' ? path : working_folder() + "/" + path;
  std::string existing = absolute, rest, real;
  // The path is shortened from the end until a prefix resolves, and the dropped parts are added
  // back after it; empty and "." parts are dropped. For example, /home/u/new/out, where only
  // /home/u exists and is a link to /data/u, gives /data/u/new/out.
  while (!try_real_path(existing, real)) {
    size_t cut = existing.find_last_of('/');
    if (cut == std::string::npos || cut == 0) return absolute;
    std::string part = existing.substr(cut + 1);
    if (!part.empty() && part != ".") rest = "/" + part + rest;
    existing = existing.substr(0, cut);
  }
  // When the prefix resolves to "/" alone, rest is answered by itself, so the answer does not
  // start with "//".
  return real == "/" && !rest.empty() ? rest : real + rest;
}

std::string own_program_path() {
  std::string real;
  // /proc/self/exe names the running program. When it cannot be resolved, the answer is "".
  return try_real_path("/proc/self/exe", real) ? real : "";
}

// On POSIX, program names have no suffix.
std::string program_file(const std::string &name) { return name; }

std::vector<std::string> search_folders() {
  const char *path = std::getenv("PATH");
  std::string folders = path ? path : "";
  std::vector<std::string> out;
  for (size_t at = 0; at <= folders.size();) {
    size_t end = folders.find(':', at);
    if (end == std::string::npos) end = folders.size();
    // An empty entry means the working folder: "/a::/b" gives /a, ., /b, and an unset PATH gives
    // one ".".
    out.push_back(end > at ? folders.substr(at, end - at) : ".");
    at = end + 1;
  }
  return out;
}

bool make_folders(const std::string &path) {
  // Every prefix that ends before a '/' is made in turn, and then the whole path; a folder that
  // already exists is not an error.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      say_cannot("make the folder", part);
      return false;
    }
  }
  // EEXIST also covers a plain file standing in the way, so the last check confirms that a folder
  // is really there.
  if (!is_folder(path)) {
    errno = ENOTDIR;
    say_cannot("make the folder", path);
    return false;
  }
  return true;
}

std::set<std::string> names_in(const std::string &folder) {
  std::set<std::string> names;
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (struct dirent *e = readdir(dir)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
  }
  closedir(dir);
  return names;
}

bool try_list_folder(const std::string &path, std::vector<folder_entry_t> &entries) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR *dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  while (struct dirent *e = readdir(dir)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    bool folder = e->d_type == DT_DIR;
    // Some file systems do not fill in d_type. Then the entry is looked up without following
    // links, so a link to a folder is not counted as a folder.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      folder = fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({e->d_name, folder});
  }
  closedir(dir);
  return true;
}

bool try_path_status(const std::string &path, path_status_t &status) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  status = {};
  status.link = S_ISLNK(st.st_mode);
  // For a link, the target's status replaces the link's own, and a dangling link answers false.
  // folder stays false through a link, but regular follows it.
  if (status.link && stat(path.c_str(), &st) != 0) return false;
  status.folder = S_ISDIR(st.st_mode) && !status.link;
  status.regular = S_ISREG(st.st_mode);
  status.links = uint64_t(st.st_nlink);
  status.changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  status.identity =
      std::to_string(st.st_ino) + " " + std::to_string(st.st_dev) + " " + std::to_string(st.st_mode & S_IFMT);
  return true;
}

bool try_signature(const std::string &path, std::string &signature) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  // Times are given in nanoseconds, as seconds * 1e9 + nanoseconds, in the field order that
  // what_changed in detect.cc expects.
  auto ns = [](const struct timespec &t) { return std::to_string(int64_t(t.tv_sec) * 1000000000 + t.tv_nsec); };
  signature = std::to_string((long long)st.st_size) + " " + ns(st.st_mtim) + " " + ns(st.st_ctim) + " " +
              std::to_string((unsigned long long)st.st_ino) + " " + std::to_string((unsigned long long)st.st_dev);
  return true;
}

bool file_clock(const std::string &folder, int64_t &now) {
  std::string probe = folder + "/clock";
  // The probe file "clock" is created if needed and stays. futimens with null stamps it now, and
  // its ctime is the kernel's file clock.
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  struct stat st;
  bool ok = fd >= 0 && futimens(fd, nullptr) == 0 && fstat(fd, &st) == 0;
  if (fd >= 0) close(fd);
  if (!ok) {
    say_cannot("write", probe);
    return false;
  }
  now = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

bool file_clock_next_tick(const std::string &folder, int64_t &now) {
  int64_t first;
  if (!file_clock(folder, first)) return false;
  // The kernel stamps files from a clock that moves a tick (1 to 10 ms) at a
  // time; half a millisecond between looks finds the tick without spinning.
  for (int looks = 0; looks < 200; ++looks) {
    struct timespec pause = {0, 500000};
    nanosleep(&pause, nullptr);
    if (!file_clock(folder, now)) return false;
    if (now != first) return true;
  }
  return true;
}

bool replace_with_link(const std::string &target, const std::string &path) {
  std::string temp = path + "." + std::to_string(getpid()) + ".link";
  // A temporary left over by an earlier run of this pid is removed first. The link is made beside
  // the path and renamed over it, so the path never goes missing.
  unlink(temp.c_str());
  if (symlink(target.c_str(), temp.c_str()) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
    say_cannot("make the link", path);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool copy_executable(const std::string &source, const std::string &target) {
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    say_cannot("read", source);
    return false;
  }
  std::string temp = temporary_beside(target);
  int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (out < 0) {
    say_cannot("write", temp);
    close(in);
    return false;
  }
  bool ok = true;
  // The copy is made in 64 KiB chunks, and EINTR on read retries.
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!write_all(out, buffer, size_t(n))) {
      ok = false;
      break;
    }
  }
  close(in);
  if (close(out) != 0) ok = false;
  // The explicit chmod gives 0755 whatever the umask removed at open. The rename puts the whole
  // copy in place at once.
  if (!ok || fchmodat(AT_FDCWD, temp.c_str(), 0755, 0) != 0 || rename(temp.c_str(), target.c_str()) != 0) {
    say_cannot("stage the tool at", target);
    unlink(temp.c_str());
    return false;
  }
  return true;
}
