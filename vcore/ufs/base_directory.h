#pragma once

#include "vcore/collections/strings/string.h"

namespace vantor {

// The directory of the running executable cut before its last "/bin/".
bool get_base_directory(string &out);
// The same cut applied to a given executable path.
bool base_directory_from_executable(string &out, const char *executable_path);
void normalize_slashes(string &text);

}  // namespace vantor
