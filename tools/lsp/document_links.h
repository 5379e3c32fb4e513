#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/conv/scrivel/options.h"

namespace vantor {

// A path in quotes and the file it names below the content root.
struct path_link_t {
  uint32_t offset;  // the path's first byte in the text, inside the quotes
  uint32_t length;
  std::string target;  // the content root, "/" and the path
  bool include;        // the path of an @include directive
  bool exists;         // the target is a file
};

// The paths of `text` as the tool's scanner reads it: every @include's, and
// every string of one line, without escapes, that names a file below
// `root`. Includes are kept whether their file exists or not.
std::vector<path_link_t> path_links(text_format_t format, std::string_view text, const std::string &root);

}  // namespace vantor
