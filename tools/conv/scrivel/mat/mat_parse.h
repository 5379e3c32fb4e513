#pragma once

#include "tools/conv/scrivel/parse/scan_marks.h"
#include "vcore/ufs/fs_file.h"

namespace vantor {

// Reads the whole of `file` (never null) from offset 0 and checks that it is one well-formed
// material block. Every problem is reported as "[root] path(line): ...".
// Answers true only when the text parsed and nothing was reported.
// Not re-entrant: the scanner's state is process-wide.
bool mat_parse_file(const char *root, const char *path, file_t *file);
// The same, telling `marks` what the scanner and the grammar read.
bool mat_parse_file(const char *root, const char *path, file_t *file, scan_marks_t *marks);

}  // namespace vantor
