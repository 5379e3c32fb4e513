// The source walk of the change detector: for every file under a source
// folder, what identifies its contents without reading it. Shared by
// scrivel-scan and scrivel-build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct walk_t {
  // A line per regular file, `path TAB size mtime ctime inode device LF`,
  // times in nanoseconds; a folder's files together with names sorted,
  // folders depth first: the same tree always gives the same bytes.
  std::string files;
  // The paths (NUL after each) of files whose status changed at or after
  // the walk's racy_from.
  std::string racy;
  // The folders' paths (NUL after each, the top one empty).
  std::string folders;
  // `code NUL errno NUL path NUL` per entry the build cannot take (a
  // folder's path ends in '/'); codes as name_checks.h gives them, and
  // "unreadable", "stat", "dangling", "special", "folder-link".
  std::string problems;
};

// Walks `source`, a thread per core. cache_prefix: the bytes of the cache
// path in front of a file's path, for the tool's path limit. A top folder
// that cannot be opened is an "unreadable" problem with the empty path.
void walk_tree(const std::string &source, size_t cache_prefix, int64_t racy_from, walk_t &out);

// Looks only at `paths` (relative to `source`) as the walk would, in their
// order; a path that is gone, hidden or a folder gives nothing. `folders`
// stays empty.
void walk_paths(const std::string &source, const std::vector<std::string> &paths, size_t cache_prefix,
                int64_t racy_from, walk_t &out);
