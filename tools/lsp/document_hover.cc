/*
 * Gives hover text by finding the scanned piece under a byte offset. A material keyword shows its
 * value shape from material_keywords, and a number in unit text shows how it reads as a value.
 */
#include "tools/lsp/document_hover.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/lsp/material_keywords.h"

namespace vantor {

namespace {

std::string format_float(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// The value of a number of unit text as the engine reads it.
std::string number_value(std::string_view number) {
  std::string text(number);
  // A number starting with '$' or '&' is hexadecimal bits copied into a float.
  if (text[0] == '$' || text[0] == '&') {
    uint32_t bits = uint32_t(std::strtoul(text.c_str() + 1, nullptr, 16));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return "the bits of a 32-bit float: " + format_float(double(value));
  }
  size_t digits = text[0] == '+' || text[0] == '-' ? 1 : 0;
  // A sign before "0x" is skipped, and a '-' is put back before the magnitude, so "-0x10" gives
  // "-16".
  if (text.compare(digits, 2, "0x") == 0) {
    uint64_t value = std::strtoull(text.c_str() + digits + 2, nullptr, 16);
    return "a hexadecimal integer: " + std::string(text[0] == '-' ? "-" : "") + std::to_string(value);
  }
  if (text.find_first_of(".eEfF") == std::string::npos) return "an integer";
  // As a 32-bit float the number may not be what it says.
  if (text.back() == 'f' || text.back() == 'F') text.pop_back();
  // "0.1" gives "a float: 0.100000001", which is nine significant digits of the float it is read
  // as.
  return "a float: " + format_float(double(std::strtof(text.c_str(), nullptr)));
}

}  // namespace

std::string hover_text(text_format_t format, std::string_view text, size_t offset, scanned_piece_t &piece) {
  for (const scanned_piece_t &found : scan_pieces(format, text)) {
    // Pieces are taken in rising offset order. piece is set for any piece over offset, even when
    // there is nothing to say about it.
    if (found.offset > offset) break;
    if (offset >= size_t(found.offset) + found.length) continue;
    piece = found;
    std::string_view word = text.substr(found.offset, found.length);
    if (format == text_format_mat && found.kind == token_class_t::keyword) {
      for (const material_keyword_t &keyword : material_keywords)
        if (word == keyword.name) return "`" + std::string(word) + "` takes " + keyword.shape + ".";
    }
    if (format == text_format_zox && found.kind == token_class_t::number)
      return "`" + std::string(word) + "`: " + number_value(word) + ".";
    return {};
  }
  return {};
}

}  // namespace vantor
