#include "vcore/ufs/path_separator.h"

namespace vantor {

// A backslash is an ordinary byte of a name here.
bool is_path_separator(char c) { return c == '/'; }

}  // namespace vantor
