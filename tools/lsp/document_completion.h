#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/conv/scrivel/options.h"
#include "tools/lsp/text_position.h"

namespace vantor {

// The completion items at byte `offset` of a document, as the protocol's
// CompletionItem array: in material text every keyword with a snippet of
// its value; in unit text, after `@include "`, the unit files of the
// content root, and elsewhere the attribute names its units use.
// A client without snippets gets each snippet as plain text, its
// placeholders' defaults in place.
nlohmann::json completion_items(text_format_t format, std::string_view text, size_t offset, const line_index_t &lines,
                                position_encoding_t encoding, const std::string &root, bool snippets);

}  // namespace vantor
