#include "tools/conv/scrivel/name_rules.h"

namespace vantor {

bool component_kept_as_written(const char *begin, size_t length) {
  if (length == 0) return true;
  // "." and ".." are folders, not names with a dot at the end.
  if ((length == 1 && begin[0] == '.') || (length == 2 && begin[0] == '.' && begin[1] == '.')) return true;
  char last = begin[length - 1];
  return last != '.' && last != ' ';
}

}  // namespace vantor
