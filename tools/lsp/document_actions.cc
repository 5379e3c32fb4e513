/*
 * Builds quick fixes from the messages check_document posts for a document. Each message on the
 * requested lines that carries a scanner column is turned into a byte offset. It is then matched
 * by text prefix against a table of missing-token insertions and, in material text, against the
 * rejected-word messages that get a keyword replacement. Each fix becomes one preferred CodeAction
 * whose single edit is keyed by the document's uri.
 */
#include "tools/lsp/document_actions.h"

#include <algorithm>
#include <vector>

#include "tools/lsp/document_check.h"
#include "tools/lsp/material_keywords.h"

namespace vantor {

namespace {

using json = nlohmann::json;

// What to insert for a message that says something is missing: after the
// last token before the one the grammar stood on.
struct insertion_t {
  text_format_t format;
  // Matched as a prefix of the message text, for this entry's format only.
  std::string_view message;
  // Leading spaces and line feeds are inserted with the rest, but are left out of the action's
  // title.
  std::string_view text;
};

constexpr insertion_t insertions[] = {
    {text_format_mat, "Missing ':' (", ":"},
    {text_format_mat, "Missing '{'", " {"},
    {text_format_zox, "Missing ':' between unit type and unit name", " :"},
    {text_format_zox, "Missing opening { in unit", " {"},
    {text_format_zox, "Missing opening { after file magic", "\n{"},
};

bool is_word(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Edits from one word to the other, letters compared without case.
size_t distance(std::string_view from, std::string_view to) {
  // Keeps a single row of the edit table. Before each step, row[j] holds the previous row's value
  // and diagonal holds the value to its left. For example, "colr" to "color" costs 1.
  std::vector<size_t> row(to.size() + 1);
  for (size_t j = 0; j <= to.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= from.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= to.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(from[i - 1]) == to[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[to.size()];
}

// The keyword a rejected word is closest to: at most a third of its
// letters (and two) away, or none.
const char *closest_keyword(std::string_view word) {
  const char *best = nullptr;
  // A strict bound: a 4-letter word accepts up to 2 edits and a 2-letter word 1. On a tie, the
  // earlier keyword in material_keywords wins.
  size_t best_distance = std::min<size_t>(2, (word.size() + 2) / 3) + 1;
  for (const material_keyword_t &keyword : material_keywords) {
    size_t found = distance(word, keyword.name);
    if (found < best_distance) best = keyword.name, best_distance = found;
  }
  return best;
}

}  // namespace

json code_actions(text_format_t format, const std::string &uri, std::string_view text, const line_index_t &lines,
                  position_encoding_t encoding, uint32_t first_line, uint32_t last_line) {
  json actions = json::array();
  auto position = [&](size_t offset) {
    text_position_t at = lines.position_of(text, offset, encoding);
    return json{{"line", at.line}, {"character", at.character}};
  };
  auto action = [&](const std::string &title, const check_message_t &message, size_t start, size_t end,
                    std::string_view new_text) {
    json range = {{"start", position(start)}, {"end", position(end)}};
    json edit = {{"range", range}, {"newText", new_text}};
    actions.push_back({{"title", title},
                       {"kind", "quickfix"},
                       {"isPreferred", true},
                       {"diagnostics", json::array({{{"range", range}, {"message", message.text}}})},
                       {"edit", {{"changes", {{uri, json::array({edit})}}}}}});
  };
  for (const check_message_t &message : check_document(format, uri, text)) {
    // Messages with no line or no scanner column are skipped, because no place in the text can be
    // given for them. message.line counts from 1, while first_line and last_line count from 0.
    if (message.line == 0 || message.first_column == 0 || message.line - 1 < first_line || message.line - 1 > last_line)
      continue;
    // The column counts bytes from 1, so the offset is taken in UTF-8 and clamped to the text's
    // end.
    size_t at =
        std::min(lines.byte_offset(text, {message.line - 1, 0}, position_encoding_t::utf8) + message.first_column - 1,
                 text.size());
    for (const insertion_t &insertion : insertions) {
      if (insertion.format != format || message.text.compare(0, insertion.message.size(), insertion.message) != 0)
        continue;
      size_t before = at;
      while (before > 0 && std::string_view(" \t\r\n").find(text[before - 1]) != std::string_view::npos) --before;
      std::string shown(insertion.text.substr(insertion.text.find_first_not_of(" \n")));
      action("Insert '" + shown + "'", message, before, before, insertion.text);
    }
    if (format == text_format_mat && (message.text.compare(0, 22, "Invalid attribute name") == 0 ||
                                      message.text.compare(0, 17, "Invalid character") == 0)) {
      // The word is widened both ways from the message's byte. If that byte is not a word
      // character, the word is empty and no action is made.
      size_t start = at, end = at;
      while (start > 0 && is_word(text[start - 1])) --start;
      while (end < text.size() && is_word(text[end])) ++end;
      if (end == start) continue;
      const char *keyword = closest_keyword(text.substr(start, end - start));
      if (keyword != nullptr) action(std::string("Change to '") + keyword + "'", message, start, end, keyword);
    }
  }
  return actions;
}

}  // namespace vantor
