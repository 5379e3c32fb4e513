#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/conv/scrivel/options.h"
#include "tools/lsp/text_position.h"

namespace vantor {

// The names of the token types, in the order of token_class_t: the legend
// the server announces.
extern const char *const semantic_token_types[8];

// The tokens of `text` on lines [first_line, last_line] (from 0), as the
// tool's own scanner for `format` reads them, encoded as the protocol wants
// them: five numbers per token (line and start relative to the token
// before, length, type, no modifiers). A token over several lines is one
// token per line; line ends belong to none. Not re-entrant: the scanners'
// state is process-wide.
std::vector<uint32_t> semantic_tokens(text_format_t format, std::string_view text, position_encoding_t encoding,
                                      uint32_t first_line = 0, uint32_t last_line = UINT32_MAX);

}  // namespace vantor
