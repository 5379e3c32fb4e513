/*
 * Linux side of change_watch_t. An inotify descriptor carries the folder watches, and
 * /proc/self/mountinfo, polled for POLLPRI, carries changes to the mount table. open() must run
 * first, because every watch call and read() use the inotify descriptor it makes. read() drains
 * the non-blocking queue and turns each kernel event mask into change_kind_t bits. mounts_over()
 * and the advice helpers read /proc text directly and do not use the descriptors.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/content_build/build/change_watch.h"
#include "tools/content_build/build/files.h"

namespace {

// IN_ONLYDIR makes inotify_add_watch refuse any path that is not a folder.
constexpr uint32_t file_events = IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM |
                                 IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Covers only names leaving the folder and the folder itself going away, with no data, attribute
// or creation events.
constexpr uint32_t deletion_events = IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Maps a sysctl name to its /proc/sys file: "fs.inotify.max_queued_events" becomes
// /proc/sys/fs/inotify/max_queued_events. An unreadable file yields "?", and trailing newlines and
// spaces are dropped.
std::string kernel_setting(const std::string &name) {
  std::string path = "/proc/sys/" + name, value;
  for (char &c : path)
    if (c == '.') c = '/';
  if (!try_read_file(path, value)) return "?";
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  return value;
}

// Only a non-empty run of decimal digits passes, so "?" from kernel_setting is never handed to
// stoll.
bool is_number(const std::string &text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A mount point as /proc/self/mountinfo escapes it: space, tab, line feed
// and backslash as three octal digits.
std::string unescaped(const std::string &field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash is decoded only when three more characters follow and all of them are 0 to 7.
    // For example, \040 gives 4*64+0*8+0 = 32, a space; otherwise the backslash is copied as it
    // is.
    if (field[i] == '\\' && i + 3 < field.size()) {
      int value = 0;
      bool octal = true;
      for (size_t k = 1; k <= 3; ++k) {
        char c = field[i + k];
        if (c < '0' || c > '7') octal = false;
        value = value * 8 + (c - '0');
      }
      if (octal) {
        out.push_back(char(value));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

}  // namespace

// Both descriptors stay -1 until open() sets them, and the destructor closes only those at or
// above zero.
struct change_watch_t::state_t {
  int inotify = -1;
  int mounts = -1;
};

change_watch_t::change_watch_t() : state_(new state_t) {}

change_watch_t::~change_watch_t() {
  for (int fd : {state_->inotify, state_->mounts})
    if (fd >= 0) close(fd);
}

bool change_watch_t::open(std::string &error) {
  state_->inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (state_->inotify < 0) {
    error = std::string("cannot watch for changes: ") + strerror(errno);
    return false;
  }
  // The mount table reports a change as an exceptional condition, once, to
  // whichever poll asks first: only read() asks, so none is lost to a wait.
  state_->mounts = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  return true;
}

intptr_t change_watch_t::handle() const { return state_->inotify; }

int change_watch_t::watch_folder(const std::string &path, bool follow, bool &no_watch_left) {
  int watch = inotify_add_watch(state_->inotify, path.c_str(), file_events | (follow ? 0 : IN_DONT_FOLLOW));
  // ENOSPC is how inotify_add_watch reports that the per-user watch limit is reached; other
  // refusals leave no_watch_left as it was.
  if (watch < 0 && errno == ENOSPC) no_watch_left = true;
  return watch;
}

int change_watch_t::watch_deletions(const std::string &path) {
  return inotify_add_watch(state_->inotify, path.c_str(), deletion_events);
}

int change_watch_t::watch_names(const std::string &path) {
  return inotify_add_watch(state_->inotify, path.c_str(), deletion_events | IN_CREATE | IN_MOVED_TO);
}

void change_watch_t::unwatch(int watch) { inotify_rm_watch(state_->inotify, watch); }

bool change_watch_t::read(std::vector<change_t> &changes, bool &mounts_changed) {
  // The zero timeout means this never waits. mounts_changed is only ever set here, never cleared,
  // so the caller resets it between reads.
  if (state_->mounts >= 0) {
    pollfd mounts = {state_->mounts, POLLPRI, 0};
    if (poll(&mounts, 1, 0) > 0 && (mounts.revents & (POLLPRI | POLLERR))) mounts_changed = true;
  }
  bool whole = true;
  alignas(inotify_event) char buffer[65536];
  for (;;) {
    // Because the descriptor is non-blocking, the loop ends once the queue is empty and read
    // fails; it retries only on EINTR.
    ssize_t n = ::read(state_->inotify, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (char *at = buffer; at < buffer + n;) {
      const inotify_event *event = reinterpret_cast<const inotify_event *>(at);
      // Each record is a fixed header followed by len bytes of padded name, so this steps to the
      // next record before the current one is used.
      at += sizeof(inotify_event) + event->len;
      // An overflow record names no file; it only marks the batch as incomplete.
      if (event->mask & IN_Q_OVERFLOW) {
        whole = false;
        continue;
      }
      change_t change;
      change.watch = event->wd;
      if (event->len) change.name = event->name;
      static const std::pair<uint32_t, unsigned> kinds[] = {
          {IN_MODIFY, change_written},        {IN_CLOSE_WRITE, change_closed},   {IN_CREATE, change_created},
          {IN_DELETE, change_removed},        {IN_MOVED_FROM, change_moved_out}, {IN_MOVED_TO, change_moved_in},
          {IN_ATTRIB, change_attributes},     {IN_ISDIR, change_is_folder},      {IN_DELETE_SELF, change_folder_gone},
          {IN_MOVE_SELF, change_folder_gone}, {IN_UNMOUNT, change_folder_gone},  {IN_IGNORED, change_watch_ended}};
      // Several kernel bits can be set at once, and each one adds its kind. A folder created, for
      // example, gives change_created | change_is_folder.
      for (const auto &[mask, kind] : kinds)
        if (event->mask & mask) change.kinds |= kind;
      changes.push_back(std::move(change));
    }
  }
  return whole;
}

std::set<std::string> change_watch_t::mounts_over(const std::string &folder) const {
  std::set<std::string> found;
  std::string table;
  if (!try_read_file("/proc/self/mountinfo", table)) return found;
  for (size_t at = 0; at < table.size();) {
    size_t end = table.find('\n', at);
    if (end == std::string::npos) end = table.size();
    std::string line = table.substr(at, end - at);
    at = end + 1;
    // id parent major:minor root mount-point options...
    size_t start = 0;
    // Skips four spaces to reach the fifth field: in "36 35 98:0 / /mnt/data rw", start lands on
    // "/mnt/data".
    for (int k = 0; k < 4 && start != std::string::npos; ++k) {
      start = line.find(' ', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) continue;
    std::string point = unescaped(line.substr(start, line.find(' ', start) - start));
    // Matching is by whole path components. For folder /a/b, the points /a/b and /a/b/c count as
    // below but /a/bc does not; / and /a count as above.
    bool below =
        point.compare(0, folder.size(), folder) == 0 && (point.size() == folder.size() || point[folder.size()] == '/');
    bool above = folder.compare(0, point.size(), point) == 0 &&
                 (point == "/" || folder.size() == point.size() || folder[point.size()] == '/');
    // Keyed by its line: a mount replaced by another at the same point differs.
    if (below || above) found.insert(line);
  }
  return found;
}

std::string change_watch_t::watch_limit_advice() {
  // The limit of this process: the host's, or its user namespace's where lower.
  std::string host = kernel_setting("fs.inotify.max_user_watches");
  std::string own = kernel_setting("user.max_inotify_watches");
  // With own "1000" and host "8192", the lower namespace limit is the one named. An unreadable own
  // value ("?") falls back to the host setting.
  if (is_number(own) && (!is_number(host) || std::stoll(own) < std::stoll(host)))
    return "raise user.max_inotify_watches, now " + own;
  return "raise fs.inotify.max_user_watches, now " + host;
}

std::string change_watch_t::queue_limit_advice() {
  return "raise fs.inotify.max_queued_events, now " + kernel_setting("fs.inotify.max_queued_events");
}
