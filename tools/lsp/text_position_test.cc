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
    line_index_t index(c.text);
    for (position_encoding_t encoding : {position_encoding_t::utf16, position_encoding_t::utf8}) {
      uint32_t expected = encoding == position_encoding_t::utf16 ? c.utf16 : c.utf8;
      EXPECT_EQ(line_length_of(c.text, c.line, encoding), expected) << c.line;
      EXPECT_EQ(index.line_length(c.text, c.line, encoding), expected) << c.line;
    }
  }
  EXPECT_EQ(line_count_of(""), 1u);
  EXPECT_EQ(line_count_of("a\nb\n"), 3u);
  EXPECT_EQ(line_index_t("").line_count(), 1u);
  EXPECT_EQ(line_index_t("a\nb\n").line_count(), 3u);
}

// A byte inside a line, at its end, inside its "\r\n" and past it.
TEST(TextPositionTest, CharacterOfAByte) {
  struct character_case_t {
    uint32_t line;
    size_t byte;
    uint32_t utf16, utf8;
  };
  const char *text = "ab\r\n\xf0\x9f\x98\x80\xc3\xa9x\n";
  const character_case_t cases[] = {
      {0, 1, 1, 1}, {0, 2, 2, 2}, {0, 3, 2, 2}, {0, 99, 2, 2}, {1, 4, 2, 4}, {1, 6, 3, 6}, {1, 7, 4, 7}, {9, 0, 0, 0},
  };
  line_index_t index(text);
  for (const character_case_t &c : cases) {
    EXPECT_EQ(index.character_of(text, c.line, c.byte, position_encoding_t::utf16), c.utf16) << c.line << ":" << c.byte;
    EXPECT_EQ(index.character_of(text, c.line, c.byte, position_encoding_t::utf8), c.utf8) << c.line << ":" << c.byte;
  }
}

}  // namespace
}  // namespace vantor
