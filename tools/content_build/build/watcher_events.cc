// The events taken in: merged by path until the loop looks at them. A write
// only marks its file as being written: it is converted at its close, or
// once no write came for the quiet time.
#include "tools/content_build/build/watcher.h"
#include "tools/content_build/scan/name_checks.h"

void watcher_t::take_in(const change_t &change, watch_clock::time_point now) {
  unsigned kinds = change.kinds;
  if (change.watch == outputs_watch_) {
    if (kinds & (change_folder_gone | change_watch_ended)) {
      outputs_watch_ = -1;
      outputs_gone_ = settings_.resources();
    } else if ((kinds & change_is_folder) &&
               (change.name == "@cache" || change.name == "@dep" || change.name == "@build")) {
      if (outputs_gone_.empty()) outputs_gone_ = settings_.resources() + "/" + change.name;
    } else {
      return;
    }
    outputs_event_ = now;
    return;
  }
  if (change.watch == parent_watch_) {
    // The root's own name: deleted, replaced, or a link repointed.
    if (change.name == root_name_ || (kinds & (change_folder_gone | change_watch_ended))) root_suspect_ = true;
    return;
  }
  const std::string *folder = tree_.folder_of(change.watch);
  if (folder == nullptr) return;
  if (kinds & (change_folder_gone | change_watch_ended)) {
    if (folder->empty()) {
      root_suspect_ = true;
    } else if (kinds & change_watch_ended) {
      tree_.dropped(change.watch);
    }
    return;
  }
  // Hidden names are not content: neither looked at nor waited for.
  if (!change.name.empty() && hidden_name(change.name.c_str())) return;
  std::string path;
  if (change.name.empty()) {
    // The watched folder itself: its time, mode or owner.
    path = *folder;
    kinds |= change_is_folder;
  } else {
    path = folder->empty() ? change.name : *folder + "/" + change.name;
  }
  // A folder moved keeps its watches where it goes: out of the root, or to
  // a new name that is watched afresh.
  if ((kinds & change_is_folder) && (kinds & change_moved_out)) tree_.forget_tree(path);
  if (kinds & change_written) {
    writing_[path] = now;
    last_event_ = now;
    written_ = true;
    return;
  }
  if (kinds & change_closed) writing_.erase(path);
  if (pending_.empty()) first_event_ = now;
  last_event_ = now;
  pending_t &entry = pending_[path];
  entry.kinds |= kinds;
  entry.last = now;
}

void watcher_t::read_changes() {
  std::vector<change_t> changes;
  bool mounts = false;
  if (!changes_.read(changes, mounts)) overflow_ = true;
  if (mounts) mounts_changed_ = true;
  watch_clock::time_point now = watch_clock::now();
  for (const change_t &change : changes) take_in(change, now);
}
