#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/conv/scrivel/options.h"
#include "tools/lsp/text_position.h"

namespace vantor {

// The quick fixes for the tool's messages on lines [first_line, last_line]
// (from 0), as the protocol's CodeAction array: a missing ':' or '{'
// inserted where the grammar missed it, and a material word the tool
// rejects replaced by the keyword it is closest to.
nlohmann::json code_actions(text_format_t format, const std::string &uri, std::string_view text,
                            const line_index_t &lines, position_encoding_t encoding, uint32_t first_line,
                            uint32_t last_line);

}  // namespace vantor
