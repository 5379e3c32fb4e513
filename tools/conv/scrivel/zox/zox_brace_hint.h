#pragma once

#include <cstddef>

namespace vantor {

// Decides, for a unit text without the file magic, whether it nevertheless
// holds a list of units. True when some beginning of `text` is
//   skippable* plain ( "::" | '{' | ':' plain '{' )
// where a skippable item is a blank, a line feed, "#" or "//" and any bytes
// but a line feed, or "/*" and any bytes but a line feed closed by "*/", and
// plain is any run of bytes other than '"', ':' and '{'.
bool zox_brace_hint(const char *text, size_t length);

}  // namespace vantor
