#include "tools/conv/scrivel/path_guard.h"

#include "tools/conv/scrivel/name_rules.h"
#include "vcore/collections/strings/path_separator.h"
#include "vcore/log/message.h"

namespace vantor {

namespace {

// What the components of a path say, found in one walk. They are split where
// the system splits them: on Windows a backslash climbs out of a folder too.
struct path_facts_t {
  int lowest_depth = 0;  // below 0: the path climbs above where it starts
  bool climbs = false;   // some component is ".."
  // Some component ends in ".atomic": as a file it could be taken for another
  // file's buffer, and as a folder it stands where that buffer must go.
  bool names_a_buffer = false;
  // Some component the system would not keep as written (a trailing dot on
  // Windows): it would open another file than the one these checks saw.
  bool renamed_by_system = false;
};

path_facts_t walk_components(const char *path) {
  path_facts_t facts;
  int depth = 0;
  const char *begin = path;
  for (const char *p = path;; ++p) {
    if (*p != 0 && !is_path_separator(*p)) continue;
    size_t length = size_t(p - begin);
    if (length == 2 && begin[0] == '.' && begin[1] == '.') {
      facts.climbs = true;
      if (--depth < facts.lowest_depth) facts.lowest_depth = depth;
    } else if (length != 0 && !(length == 1 && begin[0] == '.')) {
      ++depth;
    }
    if (!component_kept_as_written(begin, length)) facts.renamed_by_system = true;
    if (component_names_a_buffer(begin, length)) facts.names_a_buffer = true;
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
  if (facts.renamed_by_system) {
    msg_error("%s: Refused: this system would not keep a name that ends in a dot or a space as written.", path);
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
