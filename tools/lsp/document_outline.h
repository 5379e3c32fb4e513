#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/conv/scrivel/options.h"
#include "tools/lsp/text_position.h"

namespace vantor {

// The outline of a document as the tool's grammar reads it, as the
// protocol's DocumentSymbol array: each unit ("type : name") with its
// attributes, or the material block with its attributes. Parts the grammar
// could not read whole are left out. Not re-entrant, as the checks.
nlohmann::json document_symbols(text_format_t format, const std::string &path, std::string_view text,
                                const line_index_t &lines, position_encoding_t encoding);

// The folding ranges of a document, as the protocol's FoldingRange array:
// every brace block and every comment (a block comment, or line comments
// on lines that follow each other) over more than one line.
nlohmann::json folding_ranges(text_format_t format, std::string_view text, const line_index_t &lines);

}  // namespace vantor
