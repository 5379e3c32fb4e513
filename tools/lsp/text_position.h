#pragma once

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

// The start of every line of a text, for many lookups in one text: each is
// then as cheap as the line is long, not as the text before it.
class line_index_t {
 public:
  explicit line_index_t(std::string_view text);
  uint32_t line_count() const { return uint32_t(starts_.size()); }
  // As line_length_of.
  uint32_t line_length(uint32_t line, position_encoding_t encoding) const;
  // The client's character at byte `byte` of line `line` (both from 0): a
  // byte past the end of the line is the end of the line.
  uint32_t character_of(uint32_t line, size_t byte, position_encoding_t encoding) const;

 private:
  std::string_view text_;
  std::vector<size_t> starts_;
};

// The number of lines a client sees in `text`: line ends plus one.
uint32_t line_count_of(std::string_view text);

}  // namespace vantor
