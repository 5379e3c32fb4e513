// The output trees: removing what deleted sources left, noticing outputs
// deleted by hand, and the identity of a source's outputs. Paths to delete
// come only from the record's list of sources or from walking the two
// output trees, whose folders are opened one name at a time without
// following a link, so nothing outside them is touched. One file per platform.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/content_build/build/settings.h"

// Deletes the cache and dependency files of `gone` (and their .atomic
// buffers) and the folders this empties; answers how many sources had one.
int remove_outputs(const settings_t &settings, const std::vector<std::string> &gone);
// Without a record: deletes every output whose source is not in `sources`,
// found by walking the trees, except below the folders of `kept` (folders
// that could not be read, whose files are not known).
int remove_orphans(const settings_t &settings, const std::set<std::string> &sources,
                   const std::vector<std::string> &kept);
// `key TAB mtime ctime inode device LF` of the output folders of each source
// folder, by key (`@cache/folder`, `@dep/folder`); one whose status changed
// at or after racy_from is `racy`, a missing one `missing`.
std::map<std::string, std::string> output_folder_lines(const settings_t &settings, const std::set<std::string> &folders,
                                                       int64_t racy_from);
// The names present in both output folders of a source folder.
std::set<std::string> names_in_both(const settings_t &settings, const std::string &folder);
// What identifies the source's two outputs as files (inode and
// status-change time of each; empty for one missing), for telling whether a
// run wrote them anew: the tool replaces an output by a rename.
std::string output_identity(const settings_t &settings, const std::string &source);
