/*
 * Finds, in the tool's output, the first error line about each file of a run, and prints a build's
 * summary line followed by its failed sources. messages_about splits the output into lines and
 * keeps those starting with error_mark. It passes the rest to named_file, which tries the `[root]
 * path(line): ` form before the `path: ` form. A map keyed by path keeps the first hit per file
 * and yields them sorted by path.
 */
#include "tools/content_build/build/summary.h"

#include <cstdlib>
#include <map>

#include "tools/content_build/build/message.h"

namespace {

const std::string error_mark = "*** ERROR *** : ";

// The file a message names, and its line; false when it names none of
// `files`. A name may hold "(" and ": " itself, so the longest name of the
// run that fits is the one meant.
bool named_file(const std::string &text, const std::string &tag, const std::set<std::string> &files, std::string &path,
                long &line) {
  bool found = false;
  if (text.compare(0, tag.size(), tag) == 0) {
    // Example: for "b(2).zox(3): x" the first '(' gives the digits "2).zox(3", which are skipped;
    // the second gives "3" and the candidate "b(2).zox". A later match overwrites an earlier one,
    // so the last '(' that names a file wins.
    for (size_t open = text.find('(', tag.size()); open != std::string::npos; open = text.find('(', open + 1)) {
      size_t close = text.find("): ", open);
      std::string digits = close == std::string::npos ? "" : text.substr(open + 1, close - open - 1);
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string candidate = text.substr(tag.size(), open - tag.size());
      if (files.count(candidate)) {
        path = candidate;
        line = std::strtol(digits.c_str(), nullptr, 10);
        found = true;
      }
    }
    // Only a bracketed match returns here; otherwise the colon form is tried on the same text.
    if (found) return true;
  }
  // Each ": " ends a candidate. With files {"co", "co: lon.txt"}, the text "co: lon.txt: x" first
  // matches "co", then the longer name replaces it.
  for (size_t colon = text.find(": "); colon != std::string::npos; colon = text.find(": ", colon + 1)) {
    std::string candidate = text.substr(0, colon);
    if (files.count(candidate)) {
      path = candidate;
      line = 0;
      found = true;
    }
  }
  return found;
}

}  // namespace

std::vector<failed_source_t> messages_about(const std::string &root, const std::set<std::string> &files,
                                            const std::string &output) {
  std::string tag = "[" + root + "] ";
  std::map<std::string, failed_source_t> first;
  for (size_t at = 0; at < output.size();) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, error_mark.size(), error_mark) != 0) continue;
    std::string path;
    long number = 0;
    if (named_file(line.substr(error_mark.size()), tag, files, path, number) && !first.count(path))
      first[path] = {path, number, line};
  }
  std::vector<failed_source_t> found;
  for (auto &[path, failed] : first) found.push_back(failed);
  return found;
}

void say_summary(const summary_t &summary, bool colour, const std::string &after) {
  size_t failed = summary.failed.size();
  // Both escape codes are empty unless colour is on and something failed, so only the failed count
  // turns red.
  std::string red = colour && failed ? "\x1b[31m" : "", plain = colour && failed ? "\x1b[0m" : "";
  std::string line = std::to_string(summary.converted) + (summary.converted == 1 ? " file" : " files") +
                     " converted, " + red + std::to_string(failed) + " failed" + plain + ", " +
                     std::to_string(summary.removed) + (summary.removed == 1 ? " source's" : " sources'") +
                     " outputs removed";
  if (summary.not_attempted > 0) line += ", " + std::to_string(summary.not_attempted) + " not attempted";
  say(line + after);
  for (const failed_source_t &source : summary.failed) say_failed_source(source.path, source.line, source.text);
}
