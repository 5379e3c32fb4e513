#include "tools/conv/scrivel/path_guard.h"

#include <cstring>

#include "vcore/log/message.h"

namespace vantor {

namespace {

constexpr char buffer_suffix[] = ".atomic";
constexpr size_t buffer_suffix_length = sizeof buffer_suffix - 1;

bool is_parent_component(const char *begin, const char *end) {
  return end - begin == 2 && begin[0] == '.' && begin[1] == '.';
}

// Walks the "/"-separated components; answers the lowest depth reached, and
// whether any component was "..".
int lowest_depth(const char *path, bool *climbs) {
  int depth = 0, lowest = 0;
  *climbs = false;
  const char *begin = path;
  for (const char *p = path;; ++p) {
    if (*p != '/' && *p != 0) continue;
    if (is_parent_component(begin, p)) {
      *climbs = true;
      if (--depth < lowest) lowest = depth;
    } else if (p != begin && !(p - begin == 1 && begin[0] == '.')) {
      ++depth;
    }
    if (*p == 0) break;
    begin = p + 1;
  }
  return lowest;
}

// Whether any "/"-separated component ends in ".atomic": as a file it could be
// taken for another file's buffer, and as a folder it stands where that
// buffer must go.
bool names_a_buffer(const char *path) {
  const char *begin = path;
  for (const char *p = path;; ++p) {
    if (*p != '/' && *p != 0) continue;
    if (size_t(p - begin) >= buffer_suffix_length &&
        std::memcmp(p - buffer_suffix_length, buffer_suffix, buffer_suffix_length) == 0)
      return true;
    if (*p == 0) return false;
    begin = p + 1;
  }
}

}  // namespace

bool file_argument_allowed(const char *path) {
  bool climbs = false;
  lowest_depth(path, &climbs);
  if (climbs) {
    msg_error("%s: Refused: a \"..\" component could lead out of the content root's trees.", path);
    return false;
  }
  if (names_a_buffer(path)) {
    msg_error("%s: Refused: names ending in \".atomic\" are kept for the files being written.", path);
    return false;
  }
  return true;
}

bool root_stays_inside(const char *root) {
  bool climbs = false;
  return lowest_depth(root, &climbs) >= 0;
}

}  // namespace vantor
