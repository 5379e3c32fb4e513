#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vantor {

// How a client counts characters within a line: UTF-16 code units unless it
// asked for bytes at initialize.
enum class position_encoding_t { utf16, utf8 };

// A place in a document as a client names it: zero-based line and character.
struct text_position_t {
  uint32_t line = 0;
  uint32_t character = 0;
};

// The byte offset of `position` in `text`. A line past the end means the end
// of the text; a character past the end of its line means the end of the
// line (line ends are "\n" and "\r\n"); a character inside a UTF-8 sequence
// or a surrogate pair moves to the end of that sequence.
size_t byte_offset_of(std::string_view text, text_position_t position, position_encoding_t encoding);

// The length of line `line` (zero-based, without its line end) in the
// client's characters; 0 for a line past the end.
uint32_t line_length_of(std::string_view text, uint32_t line, position_encoding_t encoding);

// The start of every line of a text, kept up to date through its edits, so
// that a position is found by its line, not by a scan from the top. The
// text is passed to each call; it must be the one indexed.
class line_index_t {
 public:
  line_index_t() = default;
  explicit line_index_t(std::string_view text) { reset(text); }
  void reset(std::string_view text);
  void release();
  // After bytes [start, end) of the text were replaced by `inserted`.
  void replace(size_t start, size_t end, std::string_view inserted);

  uint32_t line_count() const { return uint32_t(starts_.size()); }
  // The line (from 0) that byte `offset` is on.
  uint32_t line_of(size_t offset) const {
    return uint32_t(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin() - 1);
  }
  // The client's position of byte `offset`.
  text_position_t position_of(std::string_view text, size_t offset, position_encoding_t encoding) const {
    uint32_t line = line_of(offset);
    return {line, character_of(text, line, offset - starts_[line], encoding)};
  }
  // As byte_offset_of and line_length_of.
  size_t byte_offset(std::string_view text, text_position_t position, position_encoding_t encoding) const;
  uint32_t line_length(std::string_view text, uint32_t line, position_encoding_t encoding) const;
  // The client's character at byte `byte` of line `line` (both from 0): a
  // byte past the end of the line is the end of the line.
  uint32_t character_of(std::string_view text, uint32_t line, size_t byte, position_encoding_t encoding) const;

 private:
  // Bytes [start, end) of a line, without its line end.
  void span(std::string_view text, uint32_t line, size_t &start, size_t &end) const;
  // Texts are within 32 MiB: four bytes a line.
  std::vector<uint32_t> starts_{0};
};

// The number of lines a client sees in `text`: line ends plus one.
uint32_t line_count_of(std::string_view text);

}  // namespace vantor
