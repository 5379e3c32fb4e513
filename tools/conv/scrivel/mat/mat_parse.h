#pragma once

#include "vcore/ufs/fs_file.h"

namespace vantor {

// Reads the whole of `file` (never null) from offset 0 and checks that it is one well-formed
// material block. Every problem is reported as "[root] path(line): ...".
// Answers true only when the text parsed and nothing was reported.
// Not re-entrant: the scanner's state is process-wide.
bool mat_parse_file(const char *root, const char *path, file_t *file);

}  // namespace vantor
