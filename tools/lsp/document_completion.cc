/*
 * Answers completion requests. Material text gets every keyword from material_keywords. Unit text
 * gets file paths after an @include directive, and elsewhere the attribute names found by
 * outlining this text and the content root's unit files. Outlines come from document_symbols, so
 * each one runs the tool's parser over a text.
 */
#include "tools/lsp/document_completion.h"

#include <set>

#include "tools/lsp/content_root.h"
#include "tools/lsp/document_outline.h"
#include "tools/lsp/material_keywords.h"

namespace vantor {

namespace {

using json = nlohmann::json;

// CompletionItemKind and InsertTextFormat values.
constexpr int item_field = 5;
constexpr int item_keyword = 14;
constexpr int item_file = 17;
constexpr int plain_format = 1;
constexpr int snippet_format = 2;

// A content root's files are read for their attribute names within these
// bounds, so that a completion never takes long.
constexpr size_t max_unit_files = 500;
// Unit files larger than 1 MiB are skipped, and at most max_unit_files files are read.
constexpr size_t max_unit_file_bytes = size_t(1) << 20;

// A snippet as plain text: "${1:0}" is "0", "$0" nothing.
std::string plain_text(std::string_view snippet) {
  std::string text;
  for (size_t at = 0; at < snippet.size(); ++at) {
    // A placeholder "${N:default}" keeps its default, so "${1:a} ${2:b}$0" gives "a b".
    if (snippet[at] == '$' && at + 1 < snippet.size() && snippet[at + 1] == '{') {
      size_t colon = snippet.find(':', at);
      size_t close = snippet.find('}', at);
      if (colon != std::string_view::npos && close != std::string_view::npos && colon < close) {
        text.append(snippet.substr(colon + 1, close - colon - 1));
        at = close;
        continue;
      }
    }
    // A bare tab stop such as "$0" is dropped along with its single digit.
    if (snippet[at] == '$' && at + 1 < snippet.size() && snippet[at + 1] >= '0' && snippet[at + 1] <= '9') {
      ++at;
      continue;
    }
    text += snippet[at];
  }
  return text;
}

void names_of(const json &symbols, std::set<std::string> &names) {
  for (const json &symbol : symbols) {
    // Kind 8 is the outline's field kind, which it gives to unit attributes; nested symbols are
    // searched too.
    if (symbol["kind"] == 8) names.insert(symbol["name"].get<std::string>());
    names_of(symbol["children"], names);
  }
}

// The attribute names of the units in this text and in the root's files.
std::set<std::string> attribute_names(std::string_view text, const std::string &root) {
  // A set, so the names come out sorted and each appears once.
  std::set<std::string> names;
  line_index_t lines(text);
  names_of(document_symbols(text_format_zox, "", text, lines, position_encoding_t::utf8), names);
  std::string bytes;
  for (const std::string &path : files_below(root, ".zox", max_unit_files)) {
    // Unreadable or oversized files are skipped, and bytes is reused from one file to the next.
    if (!read_whole_file(root + "/" + path, max_unit_file_bytes, bytes)) continue;
    line_index_t file_lines(bytes);
    names_of(document_symbols(text_format_zox, path, bytes, file_lines, position_encoding_t::utf8), names);
  }
  return names;
}

}  // namespace

json completion_items(text_format_t format, std::string_view text, size_t offset, const line_index_t &lines,
                      position_encoding_t encoding, const std::string &root, bool snippets) {
  json items = json::array();
  if (format == text_format_mat) {
    for (const material_keyword_t &keyword : material_keywords)
      items.push_back({{"label", keyword.name},
                       {"kind", item_keyword},
                       {"detail", std::string("takes ") + keyword.shape},
                       {"insertText", snippets ? std::string(keyword.snippet) : plain_text(keyword.snippet)},
                       {"insertTextFormat", snippets ? snippet_format : plain_format}});
    return items;
  }
  if (format != text_format_zox) return items;
  uint32_t line = lines.line_of(offset);
  size_t start = lines.byte_offset(text, {line, 0}, position_encoding_t::utf8);
  std::string_view before = text.substr(start, offset - start);
  constexpr std::string_view directive = "@include \"";
  // The directive must start at the line's first byte, and its quote must still be open. For a
  // line reading @include "units/a with the cursor at its end, the range runs from byte 10 to byte
  // 17.
  if (before.substr(0, directive.size()) == directive && before.find('"', directive.size()) == std::string_view::npos) {
    // The path typed so far is replaced whole: paths hold "/", which ends
    // a word for most clients.
    json range = {
        {"start", {{"line", line}, {"character", lines.character_of(text, line, directive.size(), encoding)}}},
        {"end", {{"line", line}, {"character", lines.character_of(text, line, offset - start, encoding)}}}};
    for (const std::string &path : files_below(root, ".zox", max_unit_files)) {
      // The directive takes lower-case paths only.
      if (path.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_./") != std::string::npos) continue;
      items.push_back({{"label", path}, {"kind", item_file}, {"textEdit", {{"range", range}, {"newText", path}}}});
    }
    return items;
  }
  // Any other place in unit text gets every attribute name, with no filter on what has been typed.
  for (const std::string &name : attribute_names(text, root))
    items.push_back({{"label", name}, {"kind", item_field}, {"detail", "an attribute of the content root's units"}});
  return items;
}

}  // namespace vantor
