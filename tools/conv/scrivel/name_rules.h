#pragma once

#include <cstddef>

namespace vantor {

// Whether the system keeps a path component as it is written. Windows drops
// the dots and spaces that end a name ("a.atomic." opens "a.atomic"), so such
// a name would stand for another file than the one the guards looked at.
bool component_kept_as_written(const char *begin, size_t length);

// Whether a path component is the name of an atomic file's buffer (it ends in
// ".atomic") as the system compares names. Windows ignores case, so there
// "x.Atomic" is the buffer of "x" as much as "x.atomic" is.
bool component_names_a_buffer(const char *begin, size_t length);

}  // namespace vantor
