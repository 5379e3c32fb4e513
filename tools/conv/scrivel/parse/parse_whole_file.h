#pragma once

#include <cstdint>

#include "tools/conv/scrivel/parse/parse_context.h"
#include "vcore/ufs/fs_file.h"

namespace vantor {

// What one text format contributes to a parse of a whole file.
struct text_format_parser_t {
  uint64_t max_bytes;       // the most the scanner can take
  bool messages_name_root;  // its file messages begin with "[root] "
  // Starts the scanner on `length` bytes that are followed by two NUL bytes,
  // scanned where they are.
  void (*start_scanner)(char *bytes, uint32_t length);
  int (*parse)(parse_context_t &context);  // the generated parser; 0 when it accepted
  void (*reset_scanner)();
};

// Reads the whole of `file` (never null) from offset 0 (its position is left alone) and
// parses it: true only when the text parsed and nothing was reported. A file
// too big for the scanner, a buffer that cannot be had and a failed read each
// post one message naming `path`.
// `marks`, when set, is told what the scanner and the grammar read.
bool parse_whole_file(const text_format_parser_t &format, const char *root, const char *path, file_t *file,
                      scan_marks_t *marks = nullptr);

}  // namespace vantor
