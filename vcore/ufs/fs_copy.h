#pragma once

#include "vcore/collections/arrays/arrays_base_impl.h"
#include "vcore/collections/strings/string.h"
#include "vcore/ufs/fs_file.h"

namespace vantor {

// Block of fs_copy, on the stack.
constexpr uint32_t fs_copy_block_bytes = 4096;

// Copies the source from its `position` to its end into the target at the
// target's `position`, in 4096-byte blocks; advances the target's `position`
// and leaves the source's. Neither read cache is used.
bool fs_copy(file_t &target, file_t &source);

// Rewinds both files, copies, rewinds both again. Null files are reported.
bool fs_copy_file(file_t *target, file_t *source);
// fs_copy_file into an atomic file, then commit; a failed copy cancels it.
// Either way a failure leaves the file it replaces as it was.
bool fs_copy_file_atomic(file_t *target, file_t *source);

// Replaces `lines` by the lines of the whole file (read at its `position`,
// which callers leave at 0). Lines end at LF; a CR ends the line's text there.
bool read_lines(array_t<string_dyn_t> &lines, file_t &file);

}  // namespace vantor
