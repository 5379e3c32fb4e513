/*
 * Checks the byte-at-a-time automaton that decides whether a unit text opens a list of units. It
 * is tested against hand-picked texts, against the same pattern written as a backtracking
 * std::regex on every short text, and on long texts it must read to the end.
 */
#include "tools/conv/scrivel/zox/zox_brace_hint.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace vantor::test {
namespace {

struct hint_case_t {
  const char *text;
  bool hint;
};

class ZoxBraceHintCases : public testing::TestWithParam<hint_case_t> {};

TEST_P(ZoxBraceHintCases, decides_like_the_pattern) {
  std::string text = GetParam().text;
  EXPECT_EQ(zox_brace_hint(text.data(), text.size()), GetParam().hint) << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ZoxBraceHintCases,
                         testing::Values(hint_case_t{"unit_type: name {\n", true}, hint_case_t{"  ZoxNunit\n{", true},
                                         hint_case_t{"a: 1\nb: 2\n", false}, hint_case_t{"\"x\" {", false},
                                         hint_case_t{"# comment {\nx: 1", true}, hint_case_t{"// c: d: {\n", true},
                                         hint_case_t{"# a\"b\n:{", true}, hint_case_t{"/* \" */ a {", true},
                                         // A block comment may not cross a line; unclosed it is plain text.
                                         hint_case_t{"/* \" \n */ {", false}, hint_case_t{"/* a {", true},
                                         hint_case_t{"a::b", true}, hint_case_t{"a : b :: c", false},
                                         hint_case_t{"a : b : {", false}, hint_case_t{"x\n#\n:\n{", true},
                                         hint_case_t{"abc", false}, hint_case_t{"", false}, hint_case_t{"{", true},
                                         hint_case_t{":{", true}, hint_case_t{"::", true}, hint_case_t{":\":", false},
                                         hint_case_t{"x \"#{\"", false}, hint_case_t{"/**/\"", false},
                                         hint_case_t{"/**/{", true}, hint_case_t{"/*/\" */{", true}));

// The pattern written as a backtracking regular expression; some beginning of
// the text must match it.
bool reference_hint(const std::string &text) {
  static const std::regex pattern(
      "(?:[ \\t\\r\\n]|#[^\\n]*|//[^\\n]*|/\\*[^\\n]*\\*/)*[^\":{]*(?:::|\\{|:[^\":{]*\\{)");
  // match_continuous pins the match to the first byte while regex_search lets it end anywhere, so
  // some beginning of the text must match.
  return std::regex_search(text, pattern, std::regex_constants::match_continuous);
}

TEST(ZoxBraceHint, agrees_with_the_pattern_on_every_short_text) {
  static const char alphabet[] = {' ', '\n', '#', '/', '*', ':', '{', '"', 'a'};
  constexpr int symbols = sizeof(alphabet);
  // Nine symbols over lengths 0 to 5 give 1 + 9 + 81 + 729 + 6561 + 59049 = 66430 texts.
  for (int length = 0; length <= 5; ++length) {
    int total = 1;
    for (int i = 0; i < length; ++i) total *= symbols;
    for (int code = 0; code < total; ++code) {
      std::string text;
      // The code is read as base-9 digits, lowest first: code 10 at length 2 gives two line feeds.
      for (int i = 0, c = code; i < length; ++i, c /= symbols) text += alphabet[c % symbols];
      ASSERT_EQ(zox_brace_hint(text.data(), text.size()), reference_hint(text)) << '[' << text << ']';
    }
  }
}

TEST(ZoxBraceHint, looks_through_long_texts_to_the_end) {
  std::string comments;
  while (comments.size() < 50000) comments += "# a comment line without the magic\n";
  EXPECT_FALSE(zox_brace_hint(comments.data(), comments.size()));
  std::string units = comments + "type: name {";
  EXPECT_TRUE(zox_brace_hint(units.data(), units.size()));
  // The plain run starts at the first byte, since '#' is none of '"', ':' and '{'. It reaches the
  // brace after 60000 bytes, even though no line feed ends the comment.
  std::string line(60000, 'x');
  line = "#" + line + "{";
  EXPECT_TRUE(zox_brace_hint(line.data(), line.size()));
}

}  // namespace
}  // namespace vantor::test
