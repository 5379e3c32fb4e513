#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/conv/scrivel/options.h"
#include "tools/lsp/semantic_tokens.h"

namespace vantor {

// What to show over byte `offset` of `text`, as Markdown, and the piece it
// is about: a material keyword's value shape, or the value a number of unit
// text stands for. Empty when there is nothing to say.
std::string hover_text(text_format_t format, std::string_view text, size_t offset, scanned_piece_t &piece);

}  // namespace vantor
