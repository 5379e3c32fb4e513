#pragma once

#include <cstdint>

#include "vcore/collections/strings/string.h"

namespace vantor {

// A short name of up to 12 characters from [0-9a-z_], packed base 38 with the
// first character in the lowest digit. Bit 63 is not part of the name.
using token_t = uint64_t;

// Writes the text of `value` into `out`, replacing its content. Answers false
// (keeping what fits) when `out` cannot hold it; 13 bytes hold any name.
bool token_to_text(string &out, token_t value);

}  // namespace vantor
