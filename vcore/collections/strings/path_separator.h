#pragma once

namespace vantor {

// Whether `c` separates the components of a path on this platform: "/"
// everywhere, and the backslash too on Windows, where the system hands out
// paths written with it. On Linux a backslash is part of a name.
bool is_path_separator(char c);

}  // namespace vantor
