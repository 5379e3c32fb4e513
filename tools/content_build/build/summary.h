// The one count of a build, and its last lines: the figures, then each
// failed file as the user opens it, with the tool's first message about it.
// Every figure counts sources.
#pragma once

#include <set>
#include <string>
#include <vector>

struct failed_source_t {
  std::string path;  // relative to the root
  long line = 0;     // 0 when the message names no line
  std::string text;
};

struct summary_t {
  int converted = 0;
  int removed = 0;
  int not_attempted = 0;  // only when the build stopped
  std::vector<failed_source_t> failed;
};

// The first error message the tool printed about each of `files`, by the
// forms `[root] path(line): ...` and `path: ...`.
std::vector<failed_source_t> messages_about(const std::string &root, const std::set<std::string> &files,
                                            const std::string &output);

// `after` ends the first line (the watcher's " in 12 ms").
void say_summary(const summary_t &summary, bool colour, const std::string &after = "");
