/*
 * On POSIX systems only '/' separates; a backslash stays in names.
 */
#include "vcore/collections/strings/path_separator.h"

namespace vantor {

bool is_path_separator(char c) { return c == '/'; }

}  // namespace vantor
