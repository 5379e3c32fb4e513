/*
 * Windows takes both the slash and the backslash as folder separators.
 */
#include "vcore/ufs/path_separator.h"

namespace vantor {

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace vantor
