// The kernel's reports of changes in watched folders, one watch per folder,
// and of changes of the mount table (a file system mounted over a folder
// changes what is in it without a word from the folder's watch). One file
// per platform.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

enum change_kind_t : unsigned {
  change_written = 1u << 0,  // data written, the file still open
  change_closed = 1u << 1,   // a writer closed it
  change_created = 1u << 2,
  change_removed = 1u << 3,
  change_moved_out = 1u << 4,
  change_moved_in = 1u << 5,
  change_attributes = 1u << 6,  // a time, the mode or the owner
  change_is_folder = 1u << 7,
  change_folder_gone = 1u << 8,  // the watched folder itself deleted, moved or unmounted
  change_watch_ended = 1u << 9,  // the kernel dropped the watch
};

struct change_t {
  int watch = -1;
  unsigned kinds = 0;
  std::string name;  // empty: the watched folder itself
};

class change_watch_t {
 public:
  change_watch_t();
  change_watch_t(const change_watch_t &) = delete;
  change_watch_t &operator=(const change_watch_t &) = delete;
  ~change_watch_t();

  // False, with why, when the platform gives no change events.
  bool open(std::string &error);
  // Ready when changes came. A change of the mount table readies nothing: the
  // caller reads at least every tenth of a second.
  intptr_t handle() const;
  // Watches the folder `path` (not through a link unless `follow`); -1 when
  // refused, with `no_watch_left` set when the user's watches are used up.
  int watch_folder(const std::string &path, bool follow, bool &no_watch_left);
  // Watches only for deletions and moves in and of the folder.
  int watch_deletions(const std::string &path);
  // Watches only for names made, deleted or moved in the folder, and for the folder itself.
  int watch_names(const std::string &path);
  void unwatch(int watch);
  // Reads what came, without waiting. False when the kernel lost changes
  // (its queue overflowed): then only a whole look finds them.
  bool read(std::vector<change_t> &changes, bool &mounts_changed);
  // The mount points at or below `folder`, and those above it that hold it.
  std::set<std::string> mounts_over(const std::string &folder) const;
  // What to raise when no watch is left, and when the queue overflowed.
  static std::string watch_limit_advice();
  static std::string queue_limit_advice();

 private:
  struct state_t;
  std::unique_ptr<state_t> state_;
};
