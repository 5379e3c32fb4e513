// The walk of the source tree, read into what the build decides from: a line
// per file (what identifies its contents without reading it), and the
// entries the tool cannot take, each failing alone.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tools/content_build/build/settings.h"

struct refused_source_t {
  std::string path;  // relative to the root
  std::string why;
};

struct source_scan_t {
  // `path TAB size mtime ctime inode device LF` per file, in the walk's order.
  std::string blob;
  bool same = false;           // the blob equals the last build's record of the sources
  std::string previous;        // that record's bytes, as read for the comparison
  std::set<std::string> racy;  // changed at or after the build started
  std::vector<refused_source_t> refused;
  // Folders (relative to the root) that could not be read, with why.
  std::vector<refused_source_t> unreadable;
};

// False, after a message, when the root itself cannot be read.
bool scan_sources(const settings_t &settings, int64_t racy_from, const std::string &previous_files,
                  source_scan_t &scan);

// The path and the rest of a record line (without its line feed).
std::string path_of(const std::string &line);
std::string signature_of(const std::string &line);
