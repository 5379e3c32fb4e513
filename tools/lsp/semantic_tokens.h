#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/conv/scrivel/options.h"
#include "tools/conv/scrivel/parse/scan_marks.h"
#include "tools/lsp/text_position.h"

namespace vantor {

// The names of the token types, in the order of token_class_t: the legend
// the server announces.
extern const char *const semantic_token_types[8];

// A piece of text as the tool's scanner read it: bytes [offset, offset +
// length) of the text. Pieces of one class that follow each other are one,
// but for punctuation.
struct scanned_piece_t {
  uint32_t offset;
  uint32_t length;
  token_class_t kind;
};

// Every piece of `text` the scanner for `format` reads, in order.
std::vector<scanned_piece_t> scan_pieces(text_format_t format, std::string_view text);

// The tokens of `text` on lines [first_line, last_line] (from 0), as the
// tool's own scanner for `format` reads them, encoded as the protocol wants
// them: five numbers per token (line and start relative to the token
// before, length, type, no modifiers). A token over several lines is one
// token per line; line ends belong to none. Not re-entrant: the scanners'
// state is process-wide.
std::vector<uint32_t> semantic_tokens(text_format_t format, std::string_view text, position_encoding_t encoding,
                                      uint32_t first_line = 0, uint32_t last_line = UINT32_MAX);

}  // namespace vantor
