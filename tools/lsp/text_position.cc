#include "tools/lsp/text_position.h"

#include <cstdint>
#include <cstring>

namespace vantor {

namespace {

// Bytes [start, end) of line `line`, without its line end; both equal to
// the text's size for a line past the end.
void line_span(std::string_view text, uint32_t line, size_t &start, size_t &end) {
  start = 0;
  for (uint32_t at = 0; at < line; ++at) {
    const void *feed = std::memchr(text.data() + start, '\n', text.size() - start);
    if (feed == nullptr) {
      start = end = text.size();
      return;
    }
    start = size_t(static_cast<const char *>(feed) - text.data()) + 1;
  }
  const void *feed = std::memchr(text.data() + start, '\n', text.size() - start);
  end = feed == nullptr ? text.size() : size_t(static_cast<const char *>(feed) - text.data());
  if (end > start && text[end - 1] == '\r') --end;
}

// Bytes in the UTF-8 sequence that `lead` starts; a stray continuation byte
// counts alone.
size_t sequence_bytes(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// UTF-16 code units of the sequence: two for the four-byte ones.
uint32_t sequence_units(size_t bytes) { return bytes == 4 ? 2 : 1; }

}  // namespace

size_t byte_offset_of(std::string_view text, text_position_t position, position_encoding_t encoding) {
  size_t start, end;
  line_span(text, position.line, start, end);
  if (encoding == position_encoding_t::utf8) return position.character < end - start ? start + position.character : end;
  size_t at = start;
  for (uint32_t units = 0; at < end && units < position.character;) {
    size_t bytes = sequence_bytes(static_cast<unsigned char>(text[at]));
    units += sequence_units(bytes);
    at = bytes < end - at ? at + bytes : end;
  }
  return at;
}

namespace {

// The client's characters in bytes [start, end) of `text`.
uint32_t characters_in(std::string_view text, size_t start, size_t end, position_encoding_t encoding) {
  if (encoding == position_encoding_t::utf8) return uint32_t(end - start);
  uint32_t units = 0;
  for (size_t at = start; at < end;) {
    size_t bytes = sequence_bytes(static_cast<unsigned char>(text[at]));
    units += sequence_units(bytes);
    at = bytes < end - at ? at + bytes : end;
  }
  return units;
}

}  // namespace

line_index_t::line_index_t(std::string_view text) : text_(text) {
  starts_.push_back(0);
  for (const char *at = text.data(), *end = at + text.size();;) {
    const void *feed = std::memchr(at, '\n', size_t(end - at));
    if (feed == nullptr) break;
    at = static_cast<const char *>(feed) + 1;
    starts_.push_back(size_t(at - text.data()));
  }
}

uint32_t line_index_t::line_length(uint32_t line, position_encoding_t encoding) const {
  return character_of(line, SIZE_MAX, encoding);
}

uint32_t line_index_t::character_of(uint32_t line, size_t byte, position_encoding_t encoding) const {
  if (line >= starts_.size()) return 0;
  size_t start = starts_[line];
  size_t end = line + 1 < starts_.size() ? starts_[line + 1] - 1 : text_.size();
  if (end > start && text_[end - 1] == '\r') --end;
  return characters_in(text_, start, byte < end - start ? start + byte : end, encoding);
}

uint32_t line_length_of(std::string_view text, uint32_t line, position_encoding_t encoding) {
  size_t start, end;
  line_span(text, line, start, end);
  return characters_in(text, start, end, encoding);
}

uint32_t line_count_of(std::string_view text) {
  uint32_t lines = 1;
  for (const char *at = text.data(), *end = at + text.size();;) {
    const void *feed = std::memchr(at, '\n', size_t(end - at));
    if (feed == nullptr) return lines;
    ++lines;
    at = static_cast<const char *>(feed) + 1;
  }
}

}  // namespace vantor
