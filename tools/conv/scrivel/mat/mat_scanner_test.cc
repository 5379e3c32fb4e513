/*
 * Drives the material scanner over in-memory text and checks the tokens it yields, the line each
 * token begins on, the messages it reports through the parse context, the line it ends on, and
 * that nothing reaches standard output. scan() runs one whole start, lex and reset cycle per input
 * and turns each token code into a word through token_name, so each case compares a single
 * space-separated string. Table-driven cases cover keywords, numbers, strings, comments, line ends
 * and stray bytes. Separate tests check the attribute text left in the context and that reset
 * clears state between files. A death-test table checks that scanner_fatal puts the exported
 * prefix into fatal messages and exits with code 2.
 */
#include "tools/conv/scrivel/mat/mat_scanner.h"
#include "tools/conv/scrivel/parse/scanner_fatal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/conv/scrivel/mat/mat_grammar.h"
#include "tools/conv/scrivel/parse/parse_context.h"
#include "vcore/log/testing/message_recorder.h"

namespace vantor::test {
namespace {

// Maps a token code back to a readable word. Codes from TK_MATERIAL to TK_STRING index the names
// array in order, so the array must list them in the same order as the grammar's codes. Any other
// code is a one-character token that the scanner returns as the character itself, so ':' gives
// ":".
std::string token_name(int code) {
  static const char *const names[] = {
      "material",     "add_ambient", "ambient",  "aux",       "color",     "controller",   "diffuse",
      "emission",     "env_factor",  "fresnel",  "matter",    "normalize", "reflection",   "reflection2",
      "shadow_bias",  "shininess",   "specular", "substance", "texture",   "texture_name", "tint",
      "tint_opacity", "queue_bias",  "NAME",     "INT",       "FLOAT",     "STRING"};
  if (code >= TK_MATERIAL && code <= TK_STRING) {
    // scrivel_material_lval holds the value of the token just returned, so this must run before
    // the next lex call; for example, "-7" reads as "-INT".
    std::string name = names[code - TK_MATERIAL];
    // The flag is only meaningful on an integer.
    if (code == TK_INT && scrivel_material_lval.negative) name = "-INT";
    return name;
  }
  return std::string(1, static_cast<char>(code));
}

// Everything one scan leaves behind: the tokens, the first line of each token, the context's line
// and attribute after the last token, and the recorded messages and captured standard output.
struct scan_t {
  std::string tokens;
  std::vector<std::string> messages;
  std::vector<int> token_lines;
  uint32_t end_line;
  std::string attribute;
  std::string out;
};

// Runs one full scan. The scanner starts on the string's bytes, lex is called until it returns 0
// at the end of input, and reset follows so that the next call starts clean. The recorder exists
// before any lex call and standard output is captured across the reset too, so nothing the run
// posts or prints escapes the checks.
scan_t scan(const std::string &text) {
  message_recorder_t recorder;
  // Root "R" and path "P" give the "[R] P(line): " prefix on every expected message.
  parse_context_t context("R", "P");
  scan_t result;
  testing::internal::CaptureStdout();
  mat_scanner_start(text.data(), static_cast<uint32_t>(text.size()));
  for (int code; (code = scrivel_material_lex(context)) != 0;) {
    if (!result.tokens.empty()) result.tokens += ' ';
    result.tokens += token_name(code);
    // Read right after the lex call, while lloc still describes this token.
    result.token_lines.push_back(scrivel_material_lloc.first_line);
  }
  mat_scanner_reset();
  result.out = testing::internal::GetCapturedStdout();
  result.messages = recorder.texts();
  result.end_line = context.line;
  // Copied out as text, because the context ends with this function.
  result.attribute = context.attribute.c_str();
  return result;
}

// One table row: the test name, the input, the expected token string, the expected messages in
// order, and the line the context should end on.
struct scanner_case_t {
  const char *name;
  std::string text;
  const char *tokens;
  std::vector<std::string> messages;
  uint32_t end_line;
};

class MatScanner : public testing::TestWithParam<scanner_case_t> {};

TEST_P(MatScanner, splits_text_into_tokens) {
  const scanner_case_t &c = GetParam();
  scan_t s = scan(c.text);
  EXPECT_EQ(s.tokens, c.tokens);
  EXPECT_EQ(s.messages, c.messages);
  EXPECT_EQ(s.end_line, c.end_line);
  // Nothing of the input may reach standard output, whatever the bytes.
  EXPECT_EQ(s.out, "");
}

// Built with an explicit length of 3, because a literal alone would stop at the embedded NUL byte.
const std::string nul_text("{\0}", 3);
const std::string nul_then_high_byte("a\0\xff", 3);

// Only "\n" advances the line, so "\r\n\n\r aux\r" ends on 3. A comment that runs to the end of
// input also adds one, so "aux # end" ends on 2. An invalid name is still returned as NAME. A
// string with a blank, an empty string, or an unclosed one is still returned as STRING, with a
// message quoting its whole text.
INSTANTIATE_TEST_SUITE_P(
    Table, MatScanner,
    testing::Values(
        scanner_case_t{"empty", "", "", {}, 1},
        scanner_case_t{"every_keyword",
                       "material add_ambient ambient aux color controller diffuse emission "
                       "env_factor fresnel matter normalize reflection reflection2 shadow_bias "
                       "shininess specular substance texture texture_name tint tint_opacity "
                       "queue_bias",
                       "material add_ambient ambient aux color controller diffuse emission "
                       "env_factor fresnel matter normalize reflection reflection2 shadow_bias "
                       "shininess specular substance texture texture_name tint tint_opacity "
                       "queue_bias",
                       {},
                       1},
        scanner_case_t{"header_line", "material: \"a/b\" {", "material : STRING {", {}, 1},
        scanner_case_t{"punctuation", ", : [ ] { }", ", : [ ] { }", {}, 1},
        scanner_case_t{"longer_word_is_a_name",
                       "materials",
                       "NAME",
                       {"[R] P(1): Invalid attribute name \"materials\" (attribute: materials)"},
                       1},
        scanner_case_t{"digit_suffix",
                       "reflection2\nreflection3",
                       "reflection2 NAME",
                       {"[R] P(2): Invalid attribute name \"reflection3\" (attribute: reflection3)"},
                       2},
        scanner_case_t{
            "number_then_letters", "12ab", "INT NAME", {"[R] P(1): Invalid attribute name \"ab\" (attribute: ab)"}, 1},
        scanner_case_t{"floats", "1. .5 -.5e3 1e5 +2.5E-3 7.25", "FLOAT FLOAT FLOAT FLOAT FLOAT FLOAT", {}, 1},
        scanner_case_t{"integers_and_sign", "+7 -7 0 -0", "INT -INT INT -INT", {}, 1},
        scanner_case_t{
            "exponent_without_digits", "1e", "INT NAME", {"[R] P(1): Invalid attribute name \"e\" (attribute: e)"}, 1},
        scanner_case_t{"lone_minus", "-", "", {"[R] P(1): Invalid character '-' (attribute: )"}, 1},
        scanner_case_t{
            "lone_point_and_slash",
            ".\n/",
            "",
            {"[R] P(1): Invalid character '.' (attribute: )", "[R] P(2): Invalid character '/' (attribute: )"},
            2},
        // The name after the capital is reported on the same line, so it is not printed.
        scanner_case_t{"capital_letter", "Texture", "NAME", {"[R] P(1): Invalid character 'T' (attribute: )"}, 1},
        scanner_case_t{"keyword_with_underscore", "tint_opacity", "tint_opacity", {}, 1},
        scanner_case_t{
            "keyword_then_underscore", "tint_x", "tint NAME", {"[R] P(1): Invalid character '_' (attribute: tint)"}, 1},
        scanner_case_t{"path_string", "\"Tex/A-b_c.9.dds\"", "STRING", {}, 1},
        scanner_case_t{
            "string_with_blank", "\"a b\"", "STRING", {"[R] P(1): Invalid string \"\"a b\"\" (attribute: )"}, 1},
        scanner_case_t{
            "empty_string", "\"\" \"x\"", "STRING STRING", {"[R] P(1): Invalid string \"\"\"\" (attribute: )"}, 1},
        scanner_case_t{"escaped_quote_does_not_end",
                       "\"a\\\"b\" x",
                       "STRING NAME",
                       {"[R] P(1): Invalid string \"\"a\\\"b\"\" (attribute: )"},
                       1},
        scanner_case_t{"quote_after_two_backslashes_does_not_end",
                       "\"a\\\\\" b\"",
                       "STRING",
                       {"[R] P(1): Invalid string \"\"a\\\\\" b\"\" (attribute: )"},
                       1},
        scanner_case_t{"unterminated_string_runs_to_the_next_quote",
                       "\"a\nb\nc\" diffuse",
                       "STRING diffuse",
                       {"[R] P(1): Invalid string \"\"a\nb\nc\"\" (attribute: )"},
                       3},
        scanner_case_t{"unterminated_string_runs_to_the_end",
                       "\"abc\n\nx",
                       "STRING",
                       {"[R] P(1): Invalid string \"\"abc\n\nx\" (attribute: )"},
                       3},
        scanner_case_t{"string_ending_in_backslash",
                       "\"abc\\",
                       "STRING",
                       {"[R] P(1): Invalid string \"\"abc\\\" (attribute: )"},
                       1},
        scanner_case_t{"comments", "// one\n# two\naux", "aux", {}, 3},
        scanner_case_t{"comment_on_last_line", "aux # end", "aux", {}, 2},
        scanner_case_t{"slash_comment_on_last_line", "aux\n// end", "aux", {}, 3},
        scanner_case_t{"line_ends", "\r\n\n\r aux\r", "aux", {}, 3},
        scanner_case_t{
            "nul_byte_is_an_invalid_character", nul_text, "{ }", {"[R] P(1): Invalid character '' (attribute: )"}, 1},
        // Fast flex tables once read past their end here.
        scanner_case_t{"nul_then_high_byte",
                       nul_then_high_byte,
                       "NAME",
                       {"[R] P(1): Invalid attribute name \"a\" (attribute: a)"},
                       1},
        scanner_case_t{
            "byte_above_ascii",
            "\xc3\n\xa9",
            "",
            {"[R] P(1): Invalid character '\xc3' (attribute: )", "[R] P(2): Invalid character '\xa9' (attribute: )"},
            2},
        scanner_case_t{"backslash_outside_a_string", "\\", "", {"[R] P(1): Invalid character '\\' (attribute: )"}, 1}),
    [](const testing::TestParamInfo<scanner_case_t> &info) { return info.param.name; });

// The context's attribute holds the text of the last keyword or name scanned, even an invalid one
// such as "bogus".
TEST(MatScannerState, keyword_and_name_text_reach_the_context) {
  EXPECT_EQ(scan("diffuse").attribute, "diffuse");
  EXPECT_EQ(scan("diffuse bogus").attribute, "bogus");
  // Numbers, strings and punctuation leave the last name in place.
  EXPECT_EQ(scan("color [1] : \"x\"").attribute, "color");
  // The context's text holds 255 bytes; a longer name is cut, not overrun.
  std::string long_name(300, 'a');
  EXPECT_EQ(scan(long_name).attribute, std::string(255, 'a'));
}

TEST(MatScannerState, tokens_carry_the_line_they_begin_on) {
  scan_t s = scan("aux\n\"a\nb\" # c\n color // d\n\r\nx\n");
  EXPECT_EQ(s.tokens, "aux STRING color NAME");
  EXPECT_EQ(s.token_lines, (std::vector<int>{1, 2, 4, 6}));
  EXPECT_EQ(s.end_line, 7u);
}

// The first scan ends inside an unclosed string three lines on. If reset kept any of that state,
// the second scan's tokens or lines would be off.
TEST(MatScannerState, starts_clean_after_reset) {
  scan("\"a\n\n\n");
  scan_t s = scan("-3\naux");
  EXPECT_EQ(s.tokens, "-INT aux");
  EXPECT_EQ(s.token_lines, (std::vector<int>{1, 2}));
  // The negative flag of the last integer does not survive the file.
  EXPECT_FALSE(scrivel_material_lval.negative);
}

// raised is the message as the generated scanner words it. printed is a regular expression for
// what must appear. prefix replaces yy in function names and defaults to the material scanner's.
struct fatal_case_t {
  const char *raised;
  const char *printed;
  const char *prefix = "scrivel_material_";
};

class MatScannerFatalDeathTest : public testing::TestWithParam<fatal_case_t> {};

TEST_P(MatScannerFatalDeathTest, prints_the_exported_name_and_exits_with_2) {
  const fatal_case_t &c = GetParam();
  EXPECT_EXIT(scanner_fatal(c.raised, c.prefix), testing::ExitedWithCode(2), c.printed);
}

// yy_create_buffer becomes scrivel_material__create_buffer, and yyensure_buffer_stack becomes
// scrivel_material_ensure_buffer_stack. yy_get_next_buffer is printed as it is, and a message
// naming no function passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, MatScannerFatalDeathTest,
    testing::Values(
        fatal_case_t{"out of dynamic memory in yy_create_buffer()",
                     "^out of dynamic memory in scrivel_material__create_buffer\\(\\)\n$"},
        fatal_case_t{"out of dynamic memory in yyensure_buffer_stack()",
                     "^out of dynamic memory in scrivel_material_ensure_buffer_stack\\(\\)\n$"},
        fatal_case_t{"out of dynamic memory in yy_scan_buffer()",
                     "^out of dynamic memory in scrivel_material__scan_buffer\\(\\)\n$"},
        fatal_case_t{"out of dynamic memory in yy_scan_bytes()",
                     "^out of dynamic memory in scrivel_material__scan_bytes\\(\\)\n$"},
        fatal_case_t{"bad buffer in yy_scan_bytes()", "^bad buffer in scrivel_material__scan_bytes\\(\\)\n$"},
        fatal_case_t{"out of dynamic memory in yy_get_next_buffer()",
                     "^out of dynamic memory in yy_get_next_buffer\\(\\)\n$"},
        fatal_case_t{"fatal error - scanner input buffer overflow", "^fatal error - scanner input buffer overflow\n$"},
        fatal_case_t{"fatal flex scanner internal error--end of buffer missed in yylex()",
                     "^fatal flex scanner internal error--end of buffer missed in scrivel_zox_lex\\(\\)\n$",
                     "scrivel_zox_"}));

}  // namespace
}  // namespace vantor::test
