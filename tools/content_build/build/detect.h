// Decides which sources must be converted, by comparing a walk of the
// sources with the record of the last build: a source is converted when its
// line changed in any way, when its kind changed, when one of its outputs is
// gone, when its last conversion failed or did not happen, or when the tool
// changed. Times are compared for equality, never for order.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/content_build/build/settings.h"
#include "tools/content_build/build/source_scan.h"
#include "tools/content_build/build/state.h"

constexpr int64_t never_racy = int64_t(1) << 62;

// The lines a record keeps for a source that is not up to date; none equals a walk's line.
extern const char line_failed[];
extern const char line_pending[];
extern const char line_racy[];
extern const char line_missing[];

struct plan_t {
  std::vector<std::string> convert;                 // in the walk's order
  std::vector<const char *> why;                    // what changed, for each of convert
  std::vector<std::string> gone;                    // sources deleted since the last build
  bool orphan_sweep = false;                        // no record: walk the output trees
  std::set<std::string> folders;                    // the source folders that hold files
  std::map<std::string, std::string> output_lines;  // as they were before the runs
  // Sources below folders that cannot be read: their last lines, kept.
  std::string kept_lines;
  std::vector<refused_source_t> unreadable_sources;
};

// `old` is null without a usable record; `old_lines` the record's sources.
void plan_build(const settings_t &settings, const source_scan_t &scan, const state_t *old, const std::string &old_lines,
                bool tool_same, plan_t &plan);

// The folder of a source path ("" at the top).
std::string folder_of(const std::string &path);
