#include "tools/lsp/text_position.h"

#include <algorithm>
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

// The byte of the client's `character` in the line of bytes [start, end).
size_t offset_in_line(std::string_view text, size_t start, size_t end, uint32_t character,
                      position_encoding_t encoding) {
  if (encoding == position_encoding_t::utf8) return character < end - start ? start + character : end;
  size_t at = start;
  for (uint32_t units = 0; at < end && units < character;) {
    size_t bytes = sequence_bytes(static_cast<unsigned char>(text[at]));
    units += sequence_units(bytes);
    at = bytes < end - at ? at + bytes : end;
  }
  return at;
}

}  // namespace

size_t byte_offset_of(std::string_view text, text_position_t position, position_encoding_t encoding) {
  size_t start, end;
  line_span(text, position.line, start, end);
  return offset_in_line(text, start, end, position.character, encoding);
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

void line_index_t::reset(std::string_view text) {
  starts_.assign(1, 0);
  for (const char *at = text.data(), *end = at + text.size();;) {
    const void *feed = std::memchr(at, '\n', size_t(end - at));
    if (feed == nullptr) break;
    at = static_cast<const char *>(feed) + 1;
    starts_.push_back(uint32_t(at - text.data()));
  }
}

void line_index_t::release() { std::vector<uint32_t>(1, 0).swap(starts_); }

void line_index_t::replace(size_t start, size_t end, std::string_view inserted) {
  // The lines that began inside the replaced bytes go; those of the new
  // bytes come; the later ones move by the change in size.
  auto first = std::upper_bound(starts_.begin(), starts_.end(), uint32_t(start));
  auto last = std::upper_bound(first, starts_.end(), uint32_t(end));
  int64_t shift = int64_t(inserted.size()) - int64_t(end - start);
  for (auto at = last; at != starts_.end(); ++at) *at = uint32_t(int64_t(*at) + shift);
  std::vector<uint32_t> added;
  for (size_t at = 0; at < inserted.size(); ++at)
    if (inserted[at] == '\n') added.push_back(uint32_t(start + at + 1));
  size_t keep = size_t(first - starts_.begin());
  starts_.erase(first, last);
  starts_.insert(starts_.begin() + ptrdiff_t(keep), added.begin(), added.end());
}

void line_index_t::span(std::string_view text, uint32_t line, size_t &start, size_t &end) const {
  if (line >= starts_.size()) {
    start = end = text.size();
    return;
  }
  start = starts_[line];
  end = line + 1 < starts_.size() ? starts_[line + 1] - 1 : text.size();
  if (end > start && text[end - 1] == '\r') --end;
}

size_t line_index_t::byte_offset(std::string_view text, text_position_t position, position_encoding_t encoding) const {
  size_t start, end;
  span(text, position.line, start, end);
  return offset_in_line(text, start, end, position.character, encoding);
}

uint32_t line_index_t::line_length(std::string_view text, uint32_t line, position_encoding_t encoding) const {
  return character_of(text, line, SIZE_MAX, encoding);
}

uint32_t line_index_t::character_of(std::string_view text, uint32_t line, size_t byte,
                                    position_encoding_t encoding) const {
  if (line >= starts_.size()) return 0;
  size_t start, end;
  span(text, line, start, end);
  return characters_in(text, start, byte < end - start ? start + byte : end, encoding);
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
