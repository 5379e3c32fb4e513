#include "tools/lsp/semantic_tokens.h"

#include <cstring>
#include <string>

#include "tools/conv/scrivel/mat/mat_scanner.h"
#include "tools/conv/scrivel/parse/parse_context.h"
#include "tools/conv/scrivel/zox/zox_scanner.h"

namespace vantor {

const char *const semantic_token_types[8] = {"keyword", "variable", "number",   "string",
                                             "escape",  "comment",  "operator", "invalid"};

namespace {

class collect_pieces_t final : public scan_marks_t {
 public:
  collect_pieces_t(const char *base, std::vector<scanned_piece_t> &into) : base_(base), into_(into) {}
  void mark(token_class_t kind, const char *text, uint32_t length) override {
    if (length == 0) return;
    uint32_t offset = uint32_t(text - base_);
    // A scanner reads a comment or a string in pieces; the editor sees one.
    if (!into_.empty() && into_.back().kind == kind && kind != token_class_t::punctuation &&
        into_.back().offset + into_.back().length == offset)
      into_.back().length += length;
    else
      into_.push_back({offset, length, kind});
  }

 private:
  const char *base_;
  std::vector<scanned_piece_t> &into_;
};

// Walks forward through the text, keeping the line and the client's
// character of a byte, so that the whole file is counted once.
class cursor_t {
 public:
  cursor_t(std::string_view text, position_encoding_t encoding) : text_(text), encoding_(encoding) {}

  void move_to(size_t offset) {
    for (;;) {
      const void *feed = std::memchr(text_.data() + at_, '\n', offset - at_);
      if (feed == nullptr) break;
      at_ = size_t(static_cast<const char *>(feed) - text_.data()) + 1;
      ++line_;
      character_ = 0;
    }
    character_ += characters(at_, offset);
    at_ = offset;
  }

  uint32_t characters(size_t from, size_t to) const {
    if (encoding_ == position_encoding_t::utf8) return uint32_t(to - from);
    uint32_t units = 0;
    for (size_t at = from; at < to; ++at) {
      auto byte = static_cast<unsigned char>(text_[at]);
      // A lead byte counts one unit, a four-byte lead two; continuations none.
      if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
  }

  uint32_t line() const { return line_; }
  uint32_t character() const { return character_; }

 private:
  std::string_view text_;
  position_encoding_t encoding_;
  size_t at_ = 0;
  uint32_t line_ = 0;
  uint32_t character_ = 0;
};

void scan(text_format_t format, std::string &bytes, uint32_t length, parse_context_t &context) {
  if (format == text_format_zox) {
    zox_scanner_start_in_place(bytes.data(), length);
    while (scrivel_zox_lex(context) != 0) {
    }
    zox_scanner_reset();
  } else if (format == text_format_mat) {
    mat_scanner_start_in_place(bytes.data(), length);
    while (scrivel_material_lex(context) != 0) {
    }
    mat_scanner_reset();
  }
}

}  // namespace

std::vector<scanned_piece_t> scan_pieces(text_format_t format, std::string_view text) {
  std::vector<scanned_piece_t> pieces;
  if (text.size() > zox_scanner_max_bytes || text.size() > mat_scanner_max_bytes) return pieces;
  // The scanners read in place and want two NUL bytes after the text.
  std::string bytes;
  bytes.reserve(text.size() + 2);
  bytes.assign(text);
  bytes.append(2, '\0');
  // About one token in five bytes of typical text.
  pieces.reserve(text.size() / 5);
  collect_pieces_t collect(bytes.data(), pieces);
  parse_context_t context("scrivel-lsp", "");
  context.messages_enabled = false;
  context.marks = &collect;
  scan(format, bytes, uint32_t(text.size()), context);
  return pieces;
}

std::vector<uint32_t> semantic_tokens(text_format_t format, std::string_view text, position_encoding_t encoding,
                                      uint32_t first_line, uint32_t last_line) {
  std::vector<scanned_piece_t> pieces = scan_pieces(format, text);
  std::vector<uint32_t> data;
  data.reserve(pieces.size() * 5);
  cursor_t cursor(text, encoding);
  uint32_t last_token_line = 0, last_token_start = 0;
  for (const scanned_piece_t &piece : pieces) {
    size_t end = size_t(piece.offset) + piece.length;
    for (size_t from = piece.offset; from < end;) {
      const void *feed = std::memchr(text.data() + from, '\n', end - from);
      size_t to = feed == nullptr ? end : size_t(static_cast<const char *>(feed) - text.data());
      size_t next = feed == nullptr ? end : to + 1;
      size_t stop = to > from && text[to - 1] == '\r' ? to - 1 : to;
      if (stop > from) {
        cursor.move_to(from);
        uint32_t line = cursor.line();
        if (line > last_line) return data;
        if (line >= first_line) {
          uint32_t start = cursor.character();
          uint32_t length = cursor.characters(from, stop);
          data.push_back(line - last_token_line);
          data.push_back(line == last_token_line ? start - last_token_start : start);
          data.push_back(length);
          data.push_back(uint32_t(piece.kind));
          data.push_back(0);
          last_token_line = line;
          last_token_start = start;
        }
      }
      from = next;
    }
  }
  return data;
}

}  // namespace vantor
