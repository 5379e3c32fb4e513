/*
 * Walks the source tree, keeps the walk's file lines as the blob, and compares them whole with the
 * last build's record to set `same`. Racy paths arrive NUL-separated and become a set; problems
 * arrive as NUL-separated triples of code, error number and path, and are sorted into refused
 * entries, unreadable folders and warnings. Only an unreadable root makes the scan return false.
 */
#include "tools/content_build/build/source_scan.h"

#include <cstring>

#include "tools/content_build/build/files.h"
#include "tools/content_build/build/message.h"
#include "tools/content_build/scan/walk.h"

namespace {

// Why a path cannot be handed to the tool, by the code the walk gives.
std::string problem_text(const std::string &code) {
  if (code == "linebreak") return "the build's record cannot hold a line break in a file name";
  if (code == "tab") return "the build's record cannot hold a tab in a file name";
  if (code == "utf8") return "the name is not UTF-8, which the tool cannot open";
  if (code == "dash") return "the tool would read a name beginning with '-' as an option";
  if (code == "long") return "its cache path would be longer than the tool's " + std::to_string(path_limit) + " bytes";
  if (code == "dangling") return "dangling symbolic link";
  if (code == "special") return "not a regular file";
  return code;
}

}  // namespace

// The last tab splits the line, since the walk refuses names holding a tab; a line with no tab is
// all path.
std::string path_of(const std::string &line) { return line.substr(0, line.rfind('\t')); }

std::string signature_of(const std::string &line) {
  size_t tab = line.rfind('\t');
  // A line with no tab has an empty signature.
  return tab == std::string::npos ? "" : line.substr(tab + 1);
}

bool scan_sources(const settings_t &settings, int64_t racy_from, const std::string &previous_files,
                  source_scan_t &scan) {
  walk_t walk;
  walk_tree(settings.source(), settings.cache().size() + 1, racy_from, walk);
  // With no record name, or a record that cannot be read, `same` is false; the record is not read
  // when no name is given.
  scan.same = !previous_files.empty() && try_read_file(previous_files, scan.previous) && scan.previous == walk.files;
  scan.blob = std::move(walk.files);
  for (size_t at = 0; at < walk.racy.size();) {
    size_t end = walk.racy.find('\0', at);
    scan.racy.insert(walk.racy.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::string> fields;
  for (size_t at = 0; at < walk.problems.size();) {
    size_t end = walk.problems.find('\0', at);
    fields.push_back(walk.problems.substr(at, end - at));
    at = end + 1;
  }
  // A trailing group of fewer than three fields is ignored; "stat", "2", "a/b" becomes a refused
  // "a/b" with the text of error 2.
  for (size_t i = 0; i + 2 < fields.size(); i += 3) {
    const std::string &code = fields[i], &path = fields[i + 2];
    int error = std::atoi(fields[i + 1].c_str());
    // An empty path names the root itself, so nothing under it was seen and nothing is built.
    if (code == "unreadable" && path.empty()) {
      say_error(printable(message_shown_root()) + ": cannot read the folder (" + strerror(error) +
                "); nothing was built");
      return false;
    }
    if (code == "unreadable") {
      scan.unreadable.push_back({path, std::string("cannot read the folder (") + strerror(error) + ")"});
    } else if (code == "folder-link") {
      // A link to a folder is only warned about: it is neither refused nor walked.
      say_error("warning: " + shown_source(path) + ": not following the symbolic link to a folder");
    } else if (code == "stat") {
      scan.refused.push_back({path, strerror(error)});
    } else {
      // A folder's path ends in '/'; it is named without it.
      std::string name = !path.empty() && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
      scan.refused.push_back({name, problem_text(code)});
    }
  }
  return true;
}
