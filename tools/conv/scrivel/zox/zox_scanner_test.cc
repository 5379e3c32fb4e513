/*
 * Drives the generated unit text scanner over whole texts and checks what it gives: the token
 * stream, the reports it records, the value collected for each quoted string and the line it ends
 * on. scan feeds one text through scrivel_zox__scan_bytes and pulls codes from scrivel_zox_lex
 * until 0. It renders each code with describe_token, then calls zox_scanner_reset before
 * returning, so every case starts from the scanner's first state. Parameterized cases pair a text
 * with its expected tokens and messages; the plain tests cover line counting, the 255-byte text
 * cut, long matches, every byte pair and reset.
 */
#include "tools/conv/scrivel/zox/zox_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/conv/scrivel/zox/zox_grammar.h"
#include "vcore/log/testing/message_recorder.h"

namespace vantor::test {
namespace {

// One token as the tests write it: kind, then the text where the token has
// one, then the line when it is not the first.
std::string describe_token(int code) {
  std::string out;
  // Kinds whose text is printed get it after a colon; the magic, hint, string and signed int print
  // the kind alone.
  bool has_text = true;
  switch (code) {
    case TK_FILE_MAGIC:
      out = "MAGIC";
      has_text = false;
      break;
    case TK_BRACE_HINT:
      out = "HINT";
      has_text = false;
      break;
    case TK_STRING:
      out = "STRING";
      has_text = false;
      break;
    case TK_DEC_INT: out = "DEC_INT"; break;
    case TK_INT: out = "INT"; break;
    case TK_SIGNED_INT:
      out = "SIGNED_INT";
      has_text = false;
      break;
    case TK_FLOATING_POINT: out = "FLOAT"; break;
    case TK_NAME: out = "NAME"; break;
    case TK_NAMESPACE_CLASS: out = "CLASS"; break;
    case TK_TOKEN: out = "TOKEN"; break;
    default:
      // Any code not named above is taken as a single-character token whose code is the character
      // itself, printed in quotes as '{'.
      out = std::string("'") + char(code) + "'";
      has_text = false;
      break;
  }
  // Reads the text from the scanner's last value, so describe_token must run right after the lex
  // call that returned `code`.
  if (has_text) out += std::string(":") + scrivel_zox_lval.text;
  if (scrivel_zox_lloc.first_line != 1) out += "@" + std::to_string(scrivel_zox_lloc.first_line);
  return out;
}

// Everything one scan leaves: tokens as one space-separated string, the recorded message texts,
// each quoted string's value in order, and the context's line once the scanner has ended.
struct scan_result_t {
  std::string tokens;
  std::vector<std::string> messages;
  std::vector<std::string> strings;  // string_value after each TK_STRING
  uint32_t line;
};

scan_result_t scan(const std::string &text) {
  // The recorder lives for the whole scan, so it captures every report made through the context;
  // "R" and "P" reappear in every expected message as "[R] P(line)".
  message_recorder_t recorder;
  parse_context_t context("R", "P");
  scan_result_t result;
  // The scanner copies the text into a buffer of its own with two end bytes, so a NUL inside the
  // text, as in "a\0b", is scanned as a byte and not as the end.
  scrivel_zox__scan_bytes(text.data(), int(text.size()));
  for (int code; (code = scrivel_zox_lex(context)) != 0;) {
    if (!result.tokens.empty()) result.tokens += ' ';
    result.tokens += describe_token(code);
    // zox_string_value is overwritten by the next string, so it is copied right after its own
    // TK_STRING.
    if (code == TK_STRING) result.strings.emplace_back(zox_string_value.data, zox_string_value.length);
    // Each token's start line must equal the line the context holds at that moment.
    EXPECT_EQ(uint32_t(scrivel_zox_lloc.first_line), context.line) << "token line and context line differ";
  }
  // Without the reset, the next scan would start in whatever mode, line and buffer this text left
  // behind.
  zox_scanner_reset();
  result.messages = recorder.texts();
  // Read after the loop, so it also counts line feeds and trailing comments after the last token.
  result.line = context.line;
  return result;
}

// One parameterized case: the input, the expected tokens in describe_token's form, and the
// expected messages in order.
struct scan_case_t {
  std::string text;
  std::string tokens;
  std::vector<std::string> messages;
};

class ZoxScannerCases : public testing::TestWithParam<scan_case_t> {};

TEST_P(ZoxScannerCases, gives_tokens_and_reports) {
  const scan_case_t &c = GetParam();
  scan_result_t result = scan(c.text);
  EXPECT_EQ(result.tokens, c.tokens);
  EXPECT_EQ(result.messages, c.messages);
}

// The report for a stray character; an empty `character` is what a NUL byte prints as, as in the
// "a\0b" case.
std::string invalid(const char *character, int line = 1) {
  return "[R] P(" + std::to_string(line) + "): Invalid character '" + character + "' (attribute: )";
}

std::string report(const char *message, int line = 1) {
  return "[R] P(" + std::to_string(line) + "): " + message + " (attribute: )";
}

// The magic counts only at the start of the text: two leading blanks turn it into HINT plus a
// plain NAME, and a missing last letter gives a NAME.
INSTANTIATE_TEST_SUITE_P(
    MagicAndHint, ZoxScannerCases,
    testing::Values(scan_case_t{"", "", {}}, scan_case_t{"ZoxNunit\n{", "MAGIC '{'@2", {}},
                    scan_case_t{"\xEF\xBB\xBFZoxNunit\n{", "MAGIC '{'@2", {}},
                    scan_case_t{"\xBF\xEFZoxNunit {", "MAGIC '{'", {}},
                    scan_case_t{"  ZoxNunit\n{", "HINT NAME:ZoxNunit '{'@2", {}},
                    scan_case_t{"ZoxNuni", "NAME:ZoxNuni", {}}, scan_case_t{"t: n {", "HINT NAME:t ':' NAME:n '{'", {}},
                    scan_case_t{"a: 1\nb: 2", "NAME:a ':' DEC_INT:1 NAME:b@2 ':'@2 DEC_INT:2@2", {}},
                    scan_case_t{"\"x\" {", "TOKEN:\"x\" '{'", {}}, scan_case_t{"# x {\n", "HINT", {}},
                    // The magic's text does not end a line, so "@" after it is no directive.
                    scan_case_t{"ZoxNunit@", "MAGIC", {invalid("@")}},
                    scan_case_t{"@include \"a.zox\"\nx", "NAME:x@2", {}}));

// Number forms split on exact spelling: 0x is INT but 0X is TOKEN; a sign gives SIGNED_INT unless
// a point or exponent makes it FLOAT; a trailing point is no part of a number, so "5." gives
// DEC_INT:5 and an invalid '.'.
INSTANTIATE_TEST_SUITE_P(
    NumbersAndNames, ZoxScannerCases,
    testing::Values(
        scan_case_t{"12", "DEC_INT:12", {}}, scan_case_t{"0x1F", "INT:0x1F", {}}, scan_case_t{"0X1F", "TOKEN:0X1F", {}},
        scan_case_t{"0x", "TOKEN:0x", {}}, scan_case_t{"3F80", "TOKEN:3F80", {}}, scan_case_t{"0ab", "TOKEN:0ab", {}},
        scan_case_t{"-5", "SIGNED_INT", {}}, scan_case_t{"+0x10", "SIGNED_INT", {}},
        scan_case_t{"1.5", "FLOAT:1.5", {}}, scan_case_t{".5", "FLOAT:.5", {}}, scan_case_t{"+.5", "FLOAT:+.5", {}},
        scan_case_t{"-5.0", "FLOAT:-5.0", {}}, scan_case_t{"1e5", "FLOAT:1e5", {}},
        scan_case_t{"1.5E-3f", "FLOAT:1.5E-3f", {}}, scan_case_t{"5f", "FLOAT:5f", {}},
        scan_case_t{"$3F800000", "FLOAT:$3F800000", {}}, scan_case_t{"&3f800000", "FLOAT:&3f800000", {}},
        scan_case_t{"1.5.2", "TOKEN:1.5.2", {}}, scan_case_t{"5.", "DEC_INT:5", {invalid(".")}},
        scan_case_t{"-abc", "NAME:abc", {invalid("-")}}, scan_case_t{"$3F80", "TOKEN:3F80", {invalid("$")}},
        scan_case_t{"abc", "NAME:abc", {}}, scan_case_t{"_a", "TOKEN:_a", {}}, scan_case_t{"a.b", "TOKEN:a.b", {}},
        scan_case_t{".abc", "TOKEN:.abc", {}}, scan_case_t{"a::b", "HINT CLASS:a::b", {}},
        scan_case_t{"a::", "HINT NAME:a ':' ':'", {}}, scan_case_t{"a.", "NAME:a", {invalid(".")}},
        scan_case_t{"\"abc.def\"", "TOKEN:\"abc.def\"", {}}, scan_case_t{"\"\"", "TOKEN:\"\"", {}},
        scan_case_t{"\"a b\"", "STRING", {}}, scan_case_t{"( ) , ; [ ] }", "'(' ')' ',' ';' '[' ']' '}'", {}}));

// Carriage returns separate tokens, but only line feeds advance the line. A directive line is
// consumed through its line feed, with or without a report, so the next token sits on the
// following line.
INSTANTIATE_TEST_SUITE_P(
    BlanksCommentsDirectives, ZoxScannerCases,
    testing::Values(
        scan_case_t{"x @a", "NAME:x NAME:a", {invalid("@")}}, scan_case_t{"a\rb\r\nc", "NAME:a NAME:b NAME:c@2", {}},
        scan_case_t{"a\xEF"
                    "b \xBB\xBF",
                    "NAME:a NAME:b",
                    {}},
        scan_case_t{"/* a\n b */x", "NAME:x@2", {}}, scan_case_t{"/* **** x **/y", "NAME:y", {}},
        scan_case_t{"/* a */ */",
                    "",
                    {
                        invalid("*"),
                    }},
        scan_case_t{"// a\nb", "NAME:b@2", {}},
        scan_case_t{"\n/* a\n", "", {report("Incomplete multiline comment error", 2)}},
        scan_case_t{"@", "", {report("Invalid file termination")}},
        scan_case_t{"@include \"a_1/b.c\" \t\r\nx", "NAME:x@2", {}},
        scan_case_t{"@include \"A.zox\"\nx", "NAME:x@2", {report("Incorrect directive or zox included file missing")}},
        scan_case_t{"@include \"a.zox\"", "", {report("Incorrect directive or zox included file missing")}},
        scan_case_t{"@include  \"a.zox\"\n", "", {report("Incorrect directive or zox included file missing")}},
        scan_case_t{"@include \"a.zox\" x\n", "", {report("Incorrect directive or zox included file missing")}},
        scan_case_t{"@include \"a b\"\n", "", {report("Incorrect directive or zox included file missing")}},
        scan_case_t{"x\n@\n@y",
                    "NAME:x",
                    {report("Incorrect directive or zox included file missing", 2),
                     report("Incorrect directive or zox included file missing", 3)}},
        scan_case_t{std::string("a\0b", 3), "NAME:a NAME:b", {invalid("")}},
        // One report per line through the once-per-line report.
        scan_case_t{"x \xC3\xA9 ~\ny ~", "NAME:x NAME:y@2", {invalid("\xC3"), invalid("~", 2)}}));

// Each bad escape reports on its own, while invalid UTF-8 reports once with the string's text. The
// STRING token is kept either way, and an unterminated string reports on the line where it opened.
INSTANTIATE_TEST_SUITE_P(
    Strings, ZoxScannerCases,
    testing::Values(scan_case_t{"\"a\\tb\"", "STRING", {report("Invalid escape sequence in string")}},
                    scan_case_t{"\"\\x4g\"", "STRING", {report("Invalid escape sequence in string")}},
                    scan_case_t{
                        "\"\\t\\t\"",
                        "STRING",
                        {report("Invalid escape sequence in string"), report("Invalid escape sequence in string")}},
                    scan_case_t{"\"\xC3\"", "STRING", {report("Invalid UTF-8 in string \"\xC3\"")}},
                    scan_case_t{"\"a\n\xC3\" x", "STRING@2 NAME:x@2", {report("Invalid UTF-8 in string \"a\n\xC3\"")}},
                    scan_case_t{"\"\\xC3\\xA9\"", "STRING", {}},
                    scan_case_t{"\"\xED\xA0\x80\"", "STRING", {report("Invalid UTF-8 in string \"\xED\xA0\x80\"")}},
                    scan_case_t{"\"\xF0\x9F\x98\x80\"", "STRING", {}},
                    scan_case_t{"\n\"abc\nd", "", {report("Incomplete string error", 2)}},
                    scan_case_t{"\"", "", {report("Incomplete string error")}}));

struct string_case_t {
  std::string text;
  std::string value;
};

class ZoxStringValueCases : public testing::TestWithParam<string_case_t> {};

// Scans one quoted string and compares the bytes collected after escapes.
TEST_P(ZoxStringValueCases, collects_the_bytes_after_escapes) {
  scan_result_t result = scan(GetParam().text);
  ASSERT_EQ(result.strings.size(), 1u) << result.tokens;
  EXPECT_EQ(result.strings[0], GetParam().value);
}

// \x41 gives A, \x00 gives nothing, \t is dropped, and \q and \n stay as written; \x4g keeps 4g,
// and line ends inside a string stay byte for byte.
INSTANTIATE_TEST_SUITE_P(Cases, ZoxStringValueCases,
                         testing::Values(string_case_t{"\"a\\tb\"", "ab"}, string_case_t{"\"\\x41\"", "A"},
                                         string_case_t{"\"a\\x00b\"", "ab"}, string_case_t{"\"\\q\"", "\\q"},
                                         string_case_t{"\"\\n\"", "\\n"}, string_case_t{"\"a\\\\b\\\"c\"", "a\\b\"c"},
                                         string_case_t{"\"\\x4g\"", "4g"}, string_case_t{"\"\\xC3\\xA9\"", "\xC3\xA9"},
                                         string_case_t{"\"a\r\nb\"", "a\r\nb"}, string_case_t{"\"a b\"", "a b"},
                                         string_case_t{"\"x\\\"\"", "x\""}));

// A comment or directive at the end moves the line one past its own even with no closing line
// feed: "a\n# last" ends on 3, not 2.
TEST(ZoxScanner, counts_lines_of_comments_at_the_end) {
  EXPECT_EQ(scan("a\n# last").line, 3u);
  EXPECT_EQ(scan("a\n// last\n").line, 3u);
  EXPECT_EQ(scan("\"a\nb\nc\"").line, 3u);
  EXPECT_EQ(scan("@include \"a.zox\"").line, 2u);
}

// A 300-byte name keeps its first 255 bytes: 'a' plus 254 'b's.
TEST(ZoxScanner, cuts_token_text_at_255_bytes) {
  std::string name = "a" + std::string(299, 'b');
  scan_result_t result = scan(name);
  EXPECT_EQ(result.tokens, "NAME:a" + std::string(254, 'b'));
}

// The report quotes the string only up to the NUL, yet the invalid byte after it is still found.
TEST(ZoxScanner, a_nul_inside_a_string_hides_no_invalid_bytes) {
  scan_result_t result = scan(std::string("\"a\0\xFF\"", 5));
  EXPECT_EQ(result.tokens, "STRING");
  EXPECT_EQ(result.messages, std::vector<std::string>{report("Invalid UTF-8 in string \"a\"")});
}

// Matches much longer than any buffer the scanner keeps per match.
TEST(ZoxScanner, scans_long_matches_like_short_ones) {
  const std::string long_run(50000, 'a');
  EXPECT_EQ(scan("#" + long_run + "\nx").tokens, "NAME:x@2");
  EXPECT_EQ(scan("/*" + long_run + "*/x").tokens, "NAME:x");
  EXPECT_EQ(scan("/*" + std::string(50000, '*') + "x*/y").tokens, "NAME:y");
  EXPECT_EQ(scan("/*" + std::string(50000, '*') + "/y").tokens, "NAME:y");

  // The token text is cut, but the string value is collected whole.
  scan_result_t string = scan("\" " + long_run + "\" x");
  EXPECT_EQ(string.tokens, "STRING NAME:x");
  ASSERT_EQ(string.strings.size(), 1u);
  EXPECT_EQ(string.strings[0], " " + long_run);

  // A quoted dotted name, and one that turns out to be a string.
  EXPECT_EQ(scan("\"" + long_run + "\"").tokens, "TOKEN:\"" + long_run.substr(0, 254));
  // A space inside the same quoted run makes it a STRING instead of a quoted dotted TOKEN.
  EXPECT_EQ(scan("\"" + long_run + " b\"").tokens, "STRING");
  // An unquoted run keeps 255 bytes of text; the quoted run above keeps 254 because the quote
  // takes the first byte.
  EXPECT_EQ(scan(long_run + ".b").tokens, "TOKEN:" + long_run.substr(0, 255));
  // A 50000-digit number is cut the same way as a name.
  EXPECT_EQ(scan(std::string(50000, '1')).tokens, "DEC_INT:" + std::string(255, '1'));

  std::string comments;
  while (comments.size() < 50000) comments += "# a comment line without the magic\n";
  EXPECT_EQ(scan(comments + "x: 1").tokens, "NAME:x@1430 ':'@1430 DEC_INT:1@1430");
  EXPECT_EQ(scan(comments + "t: n {").tokens, "HINT NAME:t@1430 ':'@1430 NAME:n@1430 '{'@1430");
}

// Every byte after every byte, starting in each mode: no table read may leave
// its bounds (the sanitizer build checks), and every line feed is counted.
TEST(ZoxScanner, every_byte_pair_in_every_mode) {
  // Each start puts the scanner in another mode before the pairs: plain, after the magic, inside a
  // string, inside a comment, at a directive.
  for (const char *start : {"", "ZoxNunit ", "\"", "/*", "@"}) {
    std::string text = start;
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) {
        text += char(a);
        text += char(b);
      }
    uint32_t line_feeds = 0;
    for (char c : text) line_feeds += c == '\n';
    scan_result_t result = scan(text);
    // The end line may pass the line feeds by one, as a trailing comment or directive adds one,
    // but by no more.
    EXPECT_GE(result.line, line_feeds + 1) << start;
    EXPECT_LE(result.line, line_feeds + 2) << start;
  }
}

TEST(ZoxScanner, starts_again_from_scratch_after_reset) {
  // This text ends inside an open string, which the reset must clear.
  scan_result_t first = scan("\"unterminated\n");
  EXPECT_EQ(first.messages.size(), 1u);
  // A fresh file starts in the first mode, on line 1, at line start.
  EXPECT_EQ(scan("@include \"a.zox\"\nZoxNunit").tokens, "NAME:ZoxNunit@2");
  EXPECT_EQ(scan("ZoxNunit {").tokens, "MAGIC '{'");
}

}  // namespace
}  // namespace vantor::test
