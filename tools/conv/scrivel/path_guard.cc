#include "tools/conv/scrivel/path_guard.h"

#include <cstring>

#include "vcore/log/message.h"
#include "vcore/ufs/sysfs_atomic_file.h"

namespace vantor {

namespace {

// What the "/"-separated components of a path say, found in one walk.
struct path_facts_t {
  int lowest_depth = 0;  // below 0: the path climbs above where it starts
  bool climbs = false;   // some component is ".."
  // Some component ends in ".atomic": as a file it could be taken for another
  // file's buffer, and as a folder it stands where that buffer must go.
  bool names_a_buffer = false;
};

path_facts_t walk_components(const char *path) {
  path_facts_t facts;
  int depth = 0;
  const char *begin = path;
  for (const char *p = path;; ++p) {
    if (*p != '/' && *p != 0) continue;
    size_t length = size_t(p - begin);
    if (length == 2 && begin[0] == '.' && begin[1] == '.') {
      facts.climbs = true;
      if (--depth < facts.lowest_depth) facts.lowest_depth = depth;
    } else if (length != 0 && !(length == 1 && begin[0] == '.')) {
      ++depth;
    }
    if (length >= atomic_suffix_bytes &&
        std::memcmp(p - atomic_suffix_bytes, atomic_buffer_suffix, atomic_suffix_bytes) == 0)
      facts.names_a_buffer = true;
    if (*p == 0) return facts;
    begin = p + 1;
  }
}

}  // namespace

bool file_argument_allowed(const char *path) {
  path_facts_t facts = walk_components(path);
  if (facts.climbs) {
    msg_error("%s: Refused: a \"..\" component could lead out of the content root's trees.", path);
    return false;
  }
  if (facts.names_a_buffer) {
    msg_error("%s: Refused: names ending in \".atomic\" are kept for the files being written.", path);
    return false;
  }
  return true;
}

bool root_stays_inside(const char *root) { return walk_components(root).lowest_depth >= 0; }

}  // namespace vantor
