#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vantor {

// The content root a file lies in, as the editors find it too: the nearest
// folder above `file_path` that holds a file named ".scrivel-root", or else
// the nearest one beside a "bin" folder with the tool in one of its folders
// (B/bin/NAME/scrivel reads its content root R from B/R). Empty when none.
std::string content_root_of(const std::string &file_path);

// Whether `path` names a file on disk.
bool file_exists(const std::string &path);

// The paths, below `root` and relative to it, of the files whose names end
// with `extension`, in no set order: at most `limit`, and no deeper than 16
// folders.
std::vector<std::string> files_below(const std::string &root, const char *extension, size_t limit);

// Reads the whole of the file at `path`, if it holds at most `limit` bytes.
bool read_whole_file(const std::string &path, size_t limit, std::string &bytes);

}  // namespace vantor
