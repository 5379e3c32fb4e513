#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/conv/scrivel/parse/parse_context.h"
#include "tools/conv/scrivel/parse/scan_place.h"
#include "vcore/collections/strings/string.h"

// The generated unit text scanner. Its state is process-wide: one file at a
// time, and zox_scanner_reset after each one.

struct yy_buffer_state;

// Copies `length` bytes into a new buffer with two end bytes and scans it next.
yy_buffer_state *scrivel_zox__scan_bytes(const char *bytes, int length);
// Scans `size` bytes in place; the last two must be 0 and are not text.
yy_buffer_state *scrivel_zox__scan_buffer(char *base, size_t size);
// The next token code, 0 at the end of the text.
int scrivel_zox_lex(vantor::parse_context_t &context);

namespace vantor {

// The most bytes the scanner can hold: it counts in int and adds two end bytes.
constexpr uint64_t zox_scanner_max_bytes = 0x7FFFFFFDu;

// The bytes of the last quoted string, after its escapes.
extern string_dyn_t zox_string_value;

// Scans `length` bytes of `bytes` in place, without a copy; `bytes` holds
// length + 2 bytes, the last two 0. The bytes must outlive the scan.
void zox_scanner_start_in_place(char *bytes, uint32_t length);

// The place of the token matched last.
scan_place_t zox_scanner_place();

// Frees every scanner buffer and puts all scanner state back to where the
// first call finds it.
void zox_scanner_reset();

}  // namespace vantor
