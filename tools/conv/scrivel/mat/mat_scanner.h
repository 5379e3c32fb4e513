#pragma once

#include <cstdint>

#include "tools/conv/scrivel/parse/scan_place.h"

namespace vantor {
class parse_context_t;
}

// The generated material scanner. Its state is process-wide: one material
// file is scanned at a time, and its state is reset after every file.

// Returns the next token code, 0 at the end of the input.
int scrivel_material_lex(vantor::parse_context_t &context);

namespace vantor {

// Gives the scanner its own copy of `length` bytes, followed by two NUL bytes.
// `length` stays below 0x7FFFFFFE: the generated buffers count in int.
void mat_scanner_start(const char *bytes, uint32_t length);

// Scans `length` bytes of `bytes` in place, without a copy; `bytes` holds
// length + 2 bytes, the last two 0. The bytes must outlive the scan.
void mat_scanner_start_in_place(char *bytes, uint32_t length);

// The place of the token matched last.
scan_place_t mat_scanner_place();

// Deletes the scanner's buffers and buffer stack and puts every piece of its
// state (line number, negative flag) back where a new file starts.
void mat_scanner_reset();

// The largest input the generated scanner can hold.
constexpr uint32_t mat_scanner_max_bytes = 0x7FFFFFFDu;

}  // namespace vantor
