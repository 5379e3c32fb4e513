#pragma once

#include <cstdint>

#include "vcore/collections/arrays/arrays_base_impl.h"
#include "vcore/collections/strings/string.h"

namespace vantor {

constexpr uint32_t invalid_code_point = 0xFFFFFFFFu;

struct decoded_t {
  uint32_t code_point;  // invalid_code_point when the sequence is malformed
  uint32_t length;      // bytes taken, 1 to 4
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
decoded_t decode_utf8(const unsigned char *bytes);
bool append_code_point(string &out, uint32_t code_point);
bool utf16_to_utf8(string &out, const uint16_t *units, uint32_t max_units);
bool utf8_to_utf16(array_t<uint16_t> &out, const char *text);
// Reports each malformed sequence exactly as utf8_to_utf16 does, without
// building the UTF-16 text: what a path must pass before it reaches the system.
bool utf8_check(const char *text);
bool utf8_length_at_most(uint32_t limit, const char *text);

}  // namespace vantor
