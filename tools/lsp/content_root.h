#pragma once

#include <string>

namespace vantor {

// The content root a file lies in, as the editors find it too: the nearest
// folder above `file_path` that holds a file named ".scrivel-root", or else
// the nearest one beside a "bin" folder with the tool in one of its folders
// (B/bin/NAME/scrivel reads its content root R from B/R). Empty when none.
std::string content_root_of(const std::string &file_path);

// Whether `path` names a file on disk.
bool file_exists(const std::string &path);

}  // namespace vantor
