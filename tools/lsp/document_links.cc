#include "tools/lsp/document_links.h"

#include "tools/lsp/content_root.h"
#include "tools/lsp/semantic_tokens.h"

namespace vantor {

std::vector<path_link_t> path_links(text_format_t format, std::string_view text, const std::string &root) {
  std::vector<path_link_t> links;
  if (root.empty()) return links;
  std::vector<scanned_piece_t> pieces = scan_pieces(format, text);
  for (size_t at = 0; at < pieces.size(); ++at) {
    const scanned_piece_t &piece = pieces[at];
    if (piece.kind != token_class_t::string || piece.length < 3) continue;
    std::string_view quoted = text.substr(piece.offset, piece.length);
    // A string cut by an escape is several pieces: none of them is a path.
    if (quoted.front() != '"' || quoted.back() != '"') continue;
    std::string_view path = quoted.substr(1, quoted.size() - 2);
    if (path.find_first_of("\n\r\"\\") != std::string_view::npos || path.front() == '/') continue;
    // The directive's "@" and "include" read as one keyword.
    bool include = at > 0 && pieces[at - 1].kind == token_class_t::keyword &&
                   text.substr(pieces[at - 1].offset, pieces[at - 1].length) == "@include";
    std::string target = root + "/" + std::string(path);
    bool exists = file_exists(target);
    if (include || exists) links.push_back({piece.offset + 1, uint32_t(path.size()), target, include, exists});
  }
  return links;
}

}  // namespace vantor
