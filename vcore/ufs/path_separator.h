#pragma once

namespace vantor {

// Whether `c` separates folders in a path the system takes: the slash
// everywhere, and the backslash too on Windows.
bool is_path_separator(char c);

}  // namespace vantor
