// The front end's file service, one file per platform. Functions that can
// fail answer false and say why in one message, unless named "quietly" or
// "try", which only answer.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

bool try_read_file(const std::string &path, std::string &data);
// Replaces `path` by one rename: a kill leaves the old file or the new one.
bool write_atomic(const std::string &path, const std::string &data);
void unlink_quietly(const std::string &path);

bool is_folder(const std::string &path);  // follows links
bool is_link(const std::string &path);
bool exists_quietly(const std::string &path);  // the name is there, even a dangling link
bool is_executable_file(const std::string &path);
// The path with every link resolved; false when it does not resolve.
bool try_real_path(const std::string &path, std::string &real);
bool try_read_link(const std::string &path, std::string &target);
bool same_file(const std::string &a, const std::string &b);
std::string working_folder();
// The absolute path with the links of its longest existing part resolved
// (the rest need not exist yet).
std::string resolved_path(const std::string &path);
// This program's own real path.
std::string own_program_path();
// The file name of the program `name` on this system (Windows adds ".exe").
std::string program_file(const std::string &name);
// The folders of PATH in order, "." for an empty entry.
std::vector<std::string> search_folders();

bool make_folders(const std::string &path);

struct folder_entry_t {
  std::string name;
  bool folder = false;  // a folder itself, not a link to one
};
// The entries of a folder, hidden names too; false when it cannot be listed.
bool try_list_folder(const std::string &path, std::vector<folder_entry_t> &entries);

// What the watcher asks of a path.
struct path_status_t {
  bool folder = false;   // a folder, not through a link
  bool regular = false;  // a regular file, or a link to one
  bool link = false;
  uint64_t links = 0;    // hard links of the file
  int64_t changed = 0;   // its status-change time, in nanoseconds
  std::string identity;  // what tells it from another folder or file
};
// False when nothing is at `path`, or a link there leads nowhere.
bool try_path_status(const std::string &path, path_status_t &status);
// The names in a folder; empty when it cannot be listed.
std::set<std::string> names_in(const std::string &folder);

// `size mtime ctime inode device` (times in nanoseconds); false when it cannot be stat'ed.
bool try_signature(const std::string &path, std::string &signature);
// Now, in nanoseconds, from a file the kernel just stamped in `folder`: the
// same coarse clock that stamps the sources, which can lag the system clock.
bool file_clock(const std::string &folder, int64_t &now);
// The file clock's next tick after the one it reads now. A file changed
// before it can change again only with another status-change time, so a walk
// that starts after it needs to distrust only what changes during the walk.
bool file_clock_next_tick(const std::string &folder, int64_t &now);

// `path` as a symbolic link to `target`, made beside and renamed over.
bool replace_with_link(const std::string &target, const std::string &path);
// A whole copy of `source` at `target`, executable, through a rename.
bool copy_executable(const std::string &source, const std::string &target);
