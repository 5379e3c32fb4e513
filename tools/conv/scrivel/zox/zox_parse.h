#pragma once

#include "tools/conv/scrivel/parse/scan_marks.h"
#include "vcore/ufs/fs_file.h"

namespace vantor {

// Checks that `file` (read whole from offset 0; its position is left alone)
// is a well-formed unit text file. Problems are reported as lines naming
// `root` and `path`; true when there were none.
bool zox_parse_file(const char *root, const char *path, file_t *file);
// The same, telling `marks` what the scanner and the grammar read.
bool zox_parse_file(const char *root, const char *path, file_t *file, scan_marks_t *marks);

}  // namespace vantor
