#include "tools/lsp/text_position.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

struct offset_case_t {
  const char *text;
  uint32_t line, character;
  position_encoding_t encoding;
  size_t offset;
};

// "é" is two bytes and one unit, "€" three bytes and one unit, "😀" four
// bytes and two units.
TEST(TextPositionTest, ByteOffsetOfAClientPosition) {
  const offset_case_t cases[] = {
      {"", 0, 0, position_encoding_t::utf16, 0},
      {"ab\ncd", 1, 1, position_encoding_t::utf16, 4},
      {"ab\r\ncd", 0, 9, position_encoding_t::utf16, 2},  // past the line: before its "\r\n"
      {"ab\ncd", 7, 0, position_encoding_t::utf16, 5},    // past the text: its end
      {"\xc3\xa9x", 0, 1, position_encoding_t::utf16, 2},
      {"\xe2\x82\xacx", 0, 1, position_encoding_t::utf16, 3},
      {"\xf0\x9f\x98\x80x", 0, 2, position_encoding_t::utf16, 4},
      {"\xf0\x9f\x98\x80x", 0, 1, position_encoding_t::utf16, 4},  // inside the pair: after it
      {"\xf0\x9f\x98\x80x", 0, 3, position_encoding_t::utf16, 5},
      {"\xc3\xa9x", 0, 2, position_encoding_t::utf8, 2},
      {"ab\ncd", 1, 5, position_encoding_t::utf8, 5},
      {"\xf0\x9f", 0, 2, position_encoding_t::utf16, 2},  // a cut sequence ends at the text's end
  };
  for (const offset_case_t &c : cases)
    EXPECT_EQ(byte_offset_of(c.text, {c.line, c.character}, c.encoding), c.offset)
        << "text \"" << c.text << "\" at " << c.line << ":" << c.character;
}

TEST(TextPositionTest, LineLengthAndCount) {
  struct length_case_t {
    const char *text;
    uint32_t line;
    uint32_t utf16, utf8;
  };
  const length_case_t cases[] = {
      {"ab\r\n\xf0\x9f\x98\x80\xc3\xa9\n", 0, 2, 2},
      {"ab\r\n\xf0\x9f\x98\x80\xc3\xa9\n", 1, 3, 6},
      {"ab\r\n\xf0\x9f\x98\x80\xc3\xa9\n", 2, 0, 0},
      {"ab", 5, 0, 0},
  };
  for (const length_case_t &c : cases) {
    EXPECT_EQ(line_length_of(c.text, c.line, position_encoding_t::utf16), c.utf16) << c.line;
    EXPECT_EQ(line_length_of(c.text, c.line, position_encoding_t::utf8), c.utf8) << c.line;
  }
  EXPECT_EQ(line_count_of(""), 1u);
  EXPECT_EQ(line_count_of("a\nb\n"), 3u);
}

}  // namespace
}  // namespace vantor
