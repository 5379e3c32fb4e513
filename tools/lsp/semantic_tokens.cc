#include "tools/lsp/semantic_tokens.h"

#include <string>

#include "tools/conv/scrivel/mat/mat_scanner.h"
#include "tools/conv/scrivel/parse/parse_context.h"
#include "tools/conv/scrivel/zox/zox_scanner.h"

namespace vantor {

const char *const semantic_token_types[8] = {"keyword", "variable", "number",   "string",
                                             "escape",  "comment",  "operator", "invalid"};

namespace {

// Takes each piece as the scanner reads it.
class piece_sink_t {
 public:
  virtual ~piece_sink_t() = default;
  virtual void take(const scanned_piece_t &piece) = 0;
};

// Hands the scanner's marks on as pieces, pieces of one class that follow
// each other made one (a scanner reads a comment or a string in pieces; the
// editor sees one), but for punctuation.
class merge_pieces_t final : public scan_marks_t {
 public:
  merge_pieces_t(const char *base, piece_sink_t &sink) : base_(base), sink_(sink) {}
  void mark(token_class_t kind, const char *text, uint32_t length) override {
    if (length == 0) return;
    uint32_t offset = uint32_t(text - base_);
    if (pending_.length != 0 && pending_.kind == kind && kind != token_class_t::punctuation &&
        pending_.offset + pending_.length == offset) {
      pending_.length += length;
      return;
    }
    finish();
    pending_ = {offset, length, kind};
  }
  void finish() {
    if (pending_.length != 0) sink_.take(pending_);
    pending_.length = 0;
  }

 private:
  const char *base_;
  piece_sink_t &sink_;
  scanned_piece_t pending_{0, 0, token_class_t::invalid};
};

// The first line feed in [from, end) of `text`, or `end`. Pieces and the gaps
// between them are short: a loop beats a call.
size_t feed_in(std::string_view text, size_t from, size_t end) {
  while (from < end && text[from] != '\n') ++from;
  return from;
}

// Walks forward through the text, keeping the line and the client's
// character of a byte, so that the whole file is counted once.
class cursor_t {
 public:
  cursor_t(std::string_view text, position_encoding_t encoding) : text_(text), encoding_(encoding) {}

  void move_to(size_t offset) {
    for (;;) {
      size_t feed = feed_in(text_, at_, offset);
      if (feed == offset) break;
      at_ = feed + 1;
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

// Runs the scanner for `format` over a copy of `text`, handing `sink` each
// piece with its offset in `text`.
void scan_into(text_format_t format, std::string_view text, piece_sink_t &sink) {
  if (text.size() > zox_scanner_max_bytes || text.size() > mat_scanner_max_bytes) return;
  // The scanners read in place and want two NUL bytes after the text.
  std::string bytes;
  bytes.reserve(text.size() + 2);
  bytes.assign(text);
  bytes.append(2, '\0');
  merge_pieces_t merge(bytes.data(), sink);
  parse_context_t context("scrivel-lsp", "");
  context.messages_enabled = false;
  context.marks = &merge;
  scan(format, bytes, uint32_t(text.size()), context);
  merge.finish();
}

// Encodes pieces as the protocol's tokens, on lines [first_line, last_line].
class encode_tokens_t final : public piece_sink_t {
 public:
  encode_tokens_t(std::string_view text, position_encoding_t encoding, uint32_t first_line, uint32_t last_line,
                  std::vector<uint32_t> &data)
      : text_(text), cursor_(text, encoding), first_line_(first_line), last_line_(last_line), data_(data) {}

  // A piece over several lines is one token per line, without line ends.
  void take(const scanned_piece_t &piece) override {
    size_t end = size_t(piece.offset) + piece.length;
    for (size_t from = piece.offset; from < end && !past_the_end_;) {
      size_t to = feed_in(text_, from, end);
      size_t next = to < end ? to + 1 : end;
      size_t stop = to > from && text_[to - 1] == '\r' ? to - 1 : to;
      if (stop > from) add(from, stop, piece.kind);
      from = next;
    }
  }

 private:
  void add(size_t from, size_t stop, token_class_t kind) {
    cursor_.move_to(from);
    uint32_t line = cursor_.line();
    if (line > last_line_) {
      past_the_end_ = true;
      return;
    }
    if (line < first_line_) return;
    uint32_t start = cursor_.character();
    uint32_t length = cursor_.characters(from, stop);
    uint32_t token[5] = {line - last_line_of_token_, line == last_line_of_token_ ? start - last_start_ : start, length,
                         uint32_t(kind), 0};
    data_.insert(data_.end(), token, token + 5);
    last_line_of_token_ = line;
    last_start_ = start;
  }
  std::string_view text_;
  cursor_t cursor_;
  uint32_t first_line_, last_line_;
  std::vector<uint32_t> &data_;
  uint32_t last_line_of_token_ = 0, last_start_ = 0;
  bool past_the_end_ = false;
};

class collect_pieces_t final : public piece_sink_t {
 public:
  explicit collect_pieces_t(std::vector<scanned_piece_t> &into) : into_(into) {}
  void take(const scanned_piece_t &piece) override { into_.push_back(piece); }

 private:
  std::vector<scanned_piece_t> &into_;
};

}  // namespace

std::vector<scanned_piece_t> scan_pieces(text_format_t format, std::string_view text) {
  std::vector<scanned_piece_t> pieces;
  // About one token in five bytes of typical text.
  pieces.reserve(text.size() / 5);
  collect_pieces_t collect(pieces);
  scan_into(format, text, collect);
  return pieces;
}

std::vector<uint32_t> semantic_tokens(text_format_t format, std::string_view text, position_encoding_t encoding,
                                      uint32_t first_line, uint32_t last_line) {
  std::vector<uint32_t> data;
  // About one token in five bytes of typical text, five numbers each.
  data.reserve(text.size());
  encode_tokens_t encode(text, encoding, first_line, last_line, data);
  scan_into(format, text, encode);
  return data;
}

}  // namespace vantor
