/*
 * Builds the document outline and the folding ranges from the tool's own reading of a text.
 * document_symbols runs check_document with a collector that keeps only the parts the grammar
 * reports, then turns them in order into DocumentSymbol JSON. outline_builder_t maps each part's
 * line-and-column span, counted from 1 with columns in bytes, onto the text and into the client's
 * position encoding. folding_ranges instead walks the scanned pieces, pairing braces on a stack
 * and joining comments on adjoining lines.
 */
#include "tools/lsp/document_outline.h"

#include <algorithm>
#include <vector>

#include "tools/lsp/document_check.h"
#include "tools/lsp/semantic_tokens.h"

namespace vantor {

namespace {

using json = nlohmann::json;

// The protocol's SymbolKind values.
constexpr int symbol_namespace = 3;
constexpr int symbol_class = 5;
constexpr int symbol_property = 7;
constexpr int symbol_field = 8;

struct part_t {
  part_kind_t kind;
  part_span_t span;
};

// Keeps the parts the grammar reads whole.
class collect_parts_t final : public scan_marks_t {
 public:
  // The scanner's token marks are not needed for an outline.
  void mark(token_class_t, const char *, uint32_t) override {}
  void part(part_kind_t kind, const part_span_t &span) override { parts.push_back({kind, span}); }
  std::vector<part_t> parts;
};

// Ranges and names of parts, from the text.
class outline_builder_t {
 public:
  outline_builder_t(std::string_view text, const line_index_t &lines, position_encoding_t encoding)
      : text_(text), lines_(lines), encoding_(encoding) {}

  json range(const part_span_t &span) const {
    // Columns count from 1 and the last one is inclusive, so bytes 3 to 5 give the range [2, 5) on
    // the line.
    return {{"start", position(span.first_line, span.first_column - 1)},
            {"end", position(span.last_line, span.last_column)}};
  }

  // The word at the start of a part: an attribute's or a unit's name.
  std::string word_at(const part_span_t &span, part_span_t &word) const {
    size_t start = std::min(line_start(span.first_line) + span.first_column - 1, text_.size());
    size_t end = start;
    while (end < text_.size() && is_word(text_[end])) ++end;
    // The word's span keeps the part's line and first column. An empty word gets a one-byte span
    // at the part's start, so its range is never empty.
    word = {span.first_line, span.first_column, span.first_line, uint32_t(span.first_column + (end - start) - 1)};
    if (end == start) word.last_column = span.first_column;
    return std::string(text_.substr(start, end - start));
  }

  // The text of a one-line span.
  std::string text_of(const part_span_t &span) const {
    size_t start = std::min(line_start(span.first_line) + span.first_column - 1, text_.size());
    size_t end = line_start(span.first_line) + span.last_column;
    // A span over several lines, or one that runs past the text, gives the empty string.
    if (span.last_line != span.first_line || end > text_.size() || end < start) end = start;
    return std::string(text_.substr(start, end - start));
  }

  // The material's name: the quoted text on its first line.
  std::string quoted_on(const part_span_t &span, part_span_t &name) const {
    // Searches the whole first line, not only from the part's column. For the line material
    // "stone" {, the label is stone and the selection covers the quotes as the range [9, 16).
    size_t start = line_start(span.first_line);
    size_t end = text_.find('\n', start);
    std::string_view line = text_.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    size_t open = line.find('"');
    size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
    if (close == std::string_view::npos) {
      name = {span.first_line, span.first_column, span.first_line, span.first_column};
      // With no closing quote, the label is the word "material" and the selection is one byte at
      // the part's start.
      return "material";
    }
    name = {span.first_line, uint32_t(open + 1), span.first_line, uint32_t(close + 1)};
    return std::string(line.substr(open + 1, close - open - 1));
  }

 private:
  static bool is_word(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  size_t line_start(uint32_t line) const {
    // Lines count from 1 here, and 0 is taken as the first line.
    return lines_.byte_offset(text_, {line == 0 ? 0 : line - 1, 0}, position_encoding_t::utf8);
  }
  json position(uint32_t line, size_t byte) const {
    uint32_t at = line == 0 ? 0 : line - 1;
    return {{"line", at}, {"character", lines_.character_of(text_, at, byte, encoding_)}};
  }

  std::string_view text_;
  const line_index_t &lines_;
  position_encoding_t encoding_;
};

json symbol(std::string name, int kind, json range, json selection) {
  if (name.empty()) name = "?";
  return {{"name", std::move(name)},
          {"kind", kind},
          {"range", std::move(range)},
          {"selectionRange", std::move(selection)},
          {"children", json::array()}};
}

}  // namespace

json document_symbols(text_format_t format, const std::string &path, std::string_view text, const line_index_t &lines,
                      position_encoding_t encoding) {
  collect_parts_t collect;
  // The messages are dropped; only the collected parts are used.
  check_document(format, path, text, &collect);
  const std::vector<part_t> &parts = collect.parts;
  outline_builder_t build(text, lines, encoding);
  json top = json::array();
  json attributes = json::array();
  bool have_type = false, have_name = false;
  part_span_t type{}, name{};
  // Attributes pile up until a unit or material part takes them all as children. A unit's type and
  // name are remembered for the next unit and reset after it.
  for (const part_t &part : parts) {
    part_span_t word;
    switch (part.kind) {
      case part_kind_t::unit_type:
        // Attributes before a unit's type belong to a unit the grammar
        // could not read whole.
        attributes = json::array();
        type = part.span;
        have_type = true;
        have_name = false;
        break;
      case part_kind_t::unit_name:
        name = part.span;
        have_name = true;
        break;
      case part_kind_t::attribute: {
        std::string text_name = build.word_at(part.span, word);
        attributes.push_back(symbol(text_name, format == text_format_mat ? symbol_property : symbol_field,
                                    build.range(part.span), build.range(word)));
        break;
      }
      case part_kind_t::unit: {
        // A missing type or name shows as "?", as in "? : name", and the selection then falls back
        // to the whole unit.
        std::string label = (have_type ? build.text_of(type) : "?") + " : " + (have_name ? build.text_of(name) : "?");
        json unit = symbol(label, symbol_class, build.range(part.span), build.range(have_name ? name : part.span));
        unit["children"] = std::move(attributes);
        attributes = json::array();
        top.push_back(std::move(unit));
        have_type = have_name = false;
        break;
      }
      case part_kind_t::material: {
        part_span_t quoted;
        std::string label = build.quoted_on(part.span, quoted);
        json material = symbol(label, symbol_namespace, build.range(part.span), build.range(quoted));
        material["children"] = std::move(attributes);
        attributes = json::array();
        top.push_back(std::move(material));
        break;
      }
    }
  }
  // Attributes that no unit or material took, such as those after the last one, stay at the top
  // level.
  for (json &attribute : attributes) top.push_back(std::move(attribute));
  return top;
}

json folding_ranges(text_format_t format, std::string_view text, const line_index_t &lines) {
  json ranges = json::array();
  std::vector<size_t> open;
  bool in_comments = false;
  uint32_t comments_first = 0, comments_last = 0;
  auto end_comments = [&] {
    // A run of comments that stays on a single line gives no range.
    if (in_comments && comments_last > comments_first)
      ranges.push_back({{"startLine", comments_first}, {"endLine", comments_last}, {"kind", "comment"}});
    in_comments = false;
  };
  for (const scanned_piece_t &piece : scan_pieces(format, text)) {
    if (piece.kind == token_class_t::comment) {
      // A line comment takes its line feed; the comment ends before it.
      size_t last = piece.offset + piece.length - 1;
      // Drops the line feed so the run ends on the comment's own line; the last > offset test
      // leaves a one-byte piece as it is.
      if (last > piece.offset && text[last] == '\n') --last;
      uint32_t first_line = lines.line_of(piece.offset), last_line = lines.line_of(last);
      // Comments on the same line or the next one join the run. Any other piece, even on the same
      // line, ends it.
      if (in_comments && first_line <= comments_last + 1) {
        comments_last = last_line;
      } else {
        end_comments();
        in_comments = true;
        comments_first = first_line;
        comments_last = last_line;
      }
      continue;
    }
    end_comments();
    if (piece.kind != token_class_t::punctuation) continue;
    if (text[piece.offset] == '{') {
      open.push_back(piece.offset);
    } else if (text[piece.offset] == '}' && !open.empty()) {
      uint32_t first_line = lines.line_of(open.back()), last_line = lines.line_of(piece.offset);
      open.pop_back();
      // The closing line stays in view.
      if (last_line > first_line + 1) ranges.push_back({{"startLine", first_line}, {"endLine", last_line - 1}});
    }
  }
  end_comments();
  return ranges;
}

}  // namespace vantor
