/*
 * Tests the zox file check on in-memory files. Accepted cases must post no message, and reported
 * cases must post exactly the listed lines. Further tests cover the file position, an empty file,
 * scanner state left between files, the grammar's own return value and long files.
 */
#include "tools/conv/scrivel/zox/zox_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/conv/scrivel/zox/zox_grammar.h"
#include "tools/conv/scrivel/zox/zox_scanner.h"
#include "vcore/log/testing/message_recorder.h"
#include "vcore/ufs/mem_file.h"
#include "vcore/ufs/testing/scripted_file.h"

namespace vantor::test {
namespace {

// Every syntax error message ends with this hint, before its suffix.
const char *const hint = ". Most likely missing '}', '[', ']', ':', attribute value or quote(\") error";

// Builds one expected line: the root in brackets, the path, the line number, the message, and a
// suffix naming where the parse stood, such as " (unit type: foo)" or " (unit type: t, attribute
// x)". The default suffix is the one seen before any unit or attribute has been read.
std::string line(int number, const std::string &message, const std::string &suffix = " (attribute: )") {
  return "[content] units/a.zox(" + std::to_string(number) + "): " + message + suffix;
}

std::string syntax_error(int number, const std::string &suffix = " (attribute: )") {
  return line(number, std::string("syntax error") + hint, suffix);
}

struct parse_result_t {
  bool ok;
  std::vector<std::string> messages;
};

parse_result_t parse_text(const std::string &text) {
  // Collects every message posted while parse_text runs; texts() returns them in order.
  message_recorder_t recorder;
  std::unique_ptr<mem_file_t> file = create_mem_file();
  EXPECT_TRUE(file->write(text.data(), uint32_t(text.size())));
  // Moved off 0 so that the parse must seek to offset 0 itself, and so that it can be seen to
  // leave the position where it was.
  file->position = 3;
  bool ok = zox_parse_file("content", "units/a.zox", file.get());
  EXPECT_EQ(file->position, 3u) << "the file position is not the parser's";
  return {ok, recorder.texts()};
}

struct file_case_t {
  const char *name;
  std::string text;
  std::vector<std::string> messages;  // none: the file is accepted
};

class ZoxParseCases : public testing::TestWithParam<file_case_t> {};

TEST_P(ZoxParseCases, accepts_or_reports) {
  const file_case_t &c = GetParam();
  parse_result_t result = parse_text(c.text);
  EXPECT_EQ(result.messages, c.messages);
  // A file that posts any message must also return false, and a file that posts none must return
  // true.
  EXPECT_EQ(result.ok, c.messages.empty());
}

// Each case's name becomes its test name, so the names must be unique identifiers.
std::string case_name(const testing::TestParamInfo<file_case_t> &info) { return info.param.name; }

// The magic, an outer brace and one unit whose attributes take a number, a string after an empty
// index, a list of three after index 0, and a parenthesized value with a ';'.
const std::string good_unit = "ZoxNunit\n{\n"
                              "foo : bar.baz {\n"
                              "  a: 1\n"
                              "  b[]: \"x\"\n"
                              "  b[0]: (1, 2, 3)\n"
                              "  q: (1; 0, 0, 0)\n"
                              "}\n"
                              "}\n";

// Accepted without the magic: bare attributes, units, and an @include line. With the magic, an
// @include may stand between the magic and its brace. Unit names pass with 12-byte components and
// with 10 components, whether quoted, numeric or empty.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ZoxParseCases,
    testing::Values(file_case_t{"empty", "", {}}, file_case_t{"comments_only", "# one\n// two\n/* three\n */\n", {}},
                    file_case_t{"attributes_without_unit", "a: 1\nb: 2\n", {}},
                    file_case_t{"unit_with_values", good_unit, {}},
                    file_case_t{"magic_with_no_units", "ZoxNunit {}", {}},
                    file_case_t{"units_without_magic", "foo : a {\n  x: 1\n}\nns::bar : b {\n}\n", {}},
                    file_case_t{"every_value_form",
                                "ZoxNunit {\nt : n {\n"
                                "s: \"str\" tk: a.b nm: x d: 12 i: 0x1F si: -3 f: 1.5e3 h: $3F800000\n"
                                "v2: (1, 2) v3: (1, 2, 3) v4: (1, 2, 3, 4)\n"
                                "c1: (1, 2, 3) 4 c2: (1, 2, 3) (4, 5, 6) c3: (1, 2, 3) (1; 0, 0, 0)\n"
                                "c4: (1, 2, 3) 4 (1; 0, 0, 0) c5: (1, 2, 3) (4, 5, 6) (1; 0, 0, 0)\n"
                                "c6: (1, 2, 3, 4) (1, 2, 3, 4) (1, 2, 3, 4) (1, 2, 3, 4)\n"
                                "}\n}\n",
                                {}},
                    file_case_t{"unit_names_within_limits",
                                "ZoxNunit {\nt : abcdefghijkl {}\nt : a.b.c.d.e.f.g.h.i.j {}\nt : 1.5 {}\n"
                                "t : \"x.y\" {}\nt : 12 {}\nt : 0x12 {}\nt : \"\" {}\nt : .5 {}\nt : .abc {}\n}",
                                {}},
                    file_case_t{"indexed_attribute", "ZoxNunit {\nt : n {\nx[5]: 1\n}\n}", {}},
                    file_case_t{"include_directive", "ZoxNunit\n@include \"other.zox\"\n{\n}\n", {}},
                    file_case_t{"include_directive_without_magic", "@include \"other.zox\"\nx: 1\n", {}}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Reported, ZoxParseCases,
    testing::Values(
        file_case_t{
            "magic_without_brace", "ZoxNunit\nfoo : bar {\n}\n}\n", {line(2, "Missing opening { after file magic")}},
        file_case_t{"magic_without_either_brace",
                    "ZoxNunit\nfoo : bar {\n}\n",
                    {line(2, "Missing opening { after file magic"), syntax_error(4)}},
        file_case_t{"missing_colon",
                    "ZoxNunit {\nfoo bar.baz {\n}\n}\n",
                    {line(2, "Missing ':' between unit type and unit name", " (unit type: foo)")}},
        file_case_t{"missing_unit_brace",
                    "ZoxNunit {\nfoo : bar.baz\n  a: 1\n}\n}\n",
                    {line(3, "Missing opening { in unit", " (unit type: foo)")}},
        file_case_t{"missing_final_brace", "ZoxNunit {\nfoo : bar {\n}\n", {syntax_error(4)}},
        file_case_t{"text_after_final_brace", "ZoxNunit {\nfoo : bar {\n}\n}\nx", {syntax_error(5)}},
        file_case_t{"outer_braces_without_magic", "{\nfoo : bar {\n}\n}\n", {syntax_error(1)}},
        file_case_t{"long_unit_name",
                    "ZoxNunit {\nfoo : abcdefghijklm {\n}\n}",
                    {line(2, "Token component longer than 12 characters", " (unit type: foo)")}},
        file_case_t{"long_number_name",
                    "ZoxNunit {\nfoo : 1234567890123 {\n}\n}",
                    {line(2, "Token component longer than 12 characters", " (unit type: foo)")}},
        file_case_t{"long_component",
                    "ZoxNunit {\nfoo : a.abcdefghijklm {\n}\n}",
                    {line(2, "Token component longer than 12 characters", " (unit type: foo)")}},
        file_case_t{"long_float_component",
                    "ZoxNunit {\nfoo : 1.1234567890123 {\n}\n}",
                    {line(2, "Token component longer than 12 characters", " (unit type: foo)")}},
        file_case_t{"too_many_components",
                    "ZoxNunit {\nfoo : a.b.c.d.e.f.g.h.i.j.k {\n}\n}",
                    {line(2, "Token components more that 10 allowed component count", " (unit type: foo)")}},
        file_case_t{"too_many_quoted_components",
                    "ZoxNunit {\nfoo : \"a.b.c.d.e.f.g.h.i.j.k\" {\n}\n}",
                    {line(2, "Token components more that 10 allowed component count", " (unit type: foo)")}},
        file_case_t{"signed_float_name",
                    "ZoxNunit {\nfoo : -1.5 {\n}\n}",
                    {line(2, "Invalid token value -1.5", " (unit type: foo)")}},
        file_case_t{"signed_int_name",
                    "ZoxNunit {\nfoo : -1 {\n}\n}",
                    {line(2, std::string("syntax error") + hint, " (unit type: foo)")}},
        file_case_t{"hex_index",
                    "ZoxNunit {\nt : n {\nx[0x5]: 1\n}\n}",
                    {line(3, std::string("syntax error") + hint, " (unit type: t)")}},
        file_case_t{"indexed_attribute_named_in_reports",
                    "ZoxNunit {\nt : n {\nx[5]: 1 ~\n}\n}",
                    {line(3, "Invalid character '~'", " (unit type: t, attribute x[])")}},
        file_case_t{"quiet_after_recovered_attribute",
                    "ZoxNunit {\nt : n {\nx: 1 2\ny: 3\n~\n}\n}",
                    {line(3, std::string("syntax error") + hint, " (unit type: t, attribute x)")}},
        file_case_t{"loud_again_after_the_unit",
                    "ZoxNunit {\nt : n {\nx: 1 2\ny: 3\n~\n}\n~\n}",
                    {line(3, std::string("syntax error") + hint, " (unit type: t, attribute x)"),
                     line(7, "Invalid character '~'")}},
        file_case_t{"one_message_per_line",
                    "ZoxNunit {\nfoo bar ~ {\n}\n}",
                    {line(2, "Missing ':' between unit type and unit name", " (unit type: foo)")}},
        file_case_t{"scanner_report_fails_the_file",
                    "ZoxNunit {\nt : n {\ns: \"\xC3\"\n}\n}",
                    {line(3, "Invalid UTF-8 in string \"\xC3\"", " (unit type: t, attribute s)")}},
        file_case_t{"unclosed_comment",
                    "ZoxNunit {\n/* a\n}\n",
                    {line(2, "Incomplete multiline comment error"), syntax_error(4)}},
        file_case_t{"values_without_attribute_names", "1 2 3", {syntax_error(1)}}),
    case_name);

// fail_read_at = 1 makes the first read fail, so success with no read and no message shows that
// this file is never read.
TEST(ZoxParseFile, an_empty_file_is_not_read) {
  message_recorder_t recorder;
  scripted_file_t file("a");
  file.fail_read_at = 1;
  EXPECT_TRUE(zox_parse_file("content", "units/a.zox", &file));
  EXPECT_EQ(file.reads, 0u);
  EXPECT_TRUE(recorder.entries.empty());
}

TEST(ZoxParseFile, files_do_not_share_scanner_state) {
  // An unclosed string and a file ending inside a directive leave the scanner
  // mid-mode; the next file must not notice.
  EXPECT_FALSE(parse_text("a: \"open\n").ok);
  EXPECT_FALSE(parse_text("a: 1\n@").ok);
  // Starts with '@', as the previous file ended; it must scan as a whole directive, not as the
  // rest of that one.
  parse_result_t next = parse_text("@include \"x.zox\"\nx: 1\n");
  EXPECT_TRUE(next.ok);
  EXPECT_TRUE(next.messages.empty());
  parse_result_t lines = parse_text("x: 1 ~");
  EXPECT_EQ(lines.messages, std::vector<std::string>{line(1, "Invalid character '~'", " (attribute: x)")});
}

// The parser's own result: accepted with errors on the way (recovered) is 0,
// giving up at the end of the input is 1.
TEST(ZoxParseFile, parser_results) {
  message_recorder_t recorder;
  struct run_t {
    std::string text;
    int result;
  };
  // "x: 1 ~" and a stray '}' are recovered from and return 0; a missing final brace or an
  // unfinished magic block reaches the end of input and returns 1.
  for (const run_t &run :
       {run_t{"x: 1 ~", 0}, run_t{"}", 0}, run_t{"ZoxNunit {\nt : n {\n}\n", 1}, run_t{"ZoxNunit {", 1}}) {
    parse_context_t context("content", "units/a.zox");
    // The grammar runs directly on bytes loaded with scrivel_zox__scan_bytes, and
    // zox_scanner_reset clears the scanner before the next run.
    scrivel_zox__scan_bytes(run.text.data(), int(run.text.size()));
    EXPECT_EQ(scrivel_zox_parse(context), run.result) << run.text;
    // Even a recovered run (0) marks had_error, so the context, not the return value, tells
    // whether a file had errors.
    EXPECT_TRUE(context.had_error);
    zox_scanner_reset();
  }
}

// Much longer than any per-match buffer of the scanner, and long enough that
// the parser's stacks would overflow if any construct nested.
TEST(ZoxParseFile, long_files) {
  // 4348 units of 46 bytes follow one another at one depth, so the file is long but nothing nests.
  std::string units = "ZoxNunit {\n";
  while (units.size() < 200000) units += "t : a.b {\n  x: (1, 2, 3) # note\n  y: \"text\"\n}\n";
  units += "}\n";
  EXPECT_TRUE(parse_text(units).ok);

  // 1429 comment lines of 35 bytes, tested alone and then followed by one attribute or one unit,
  // all without the magic.
  std::string comments;
  while (comments.size() < 50000) comments += "# a comment line without the magic\n";
  EXPECT_TRUE(parse_text(comments).ok);
  EXPECT_TRUE(parse_text(comments + "x: 1\n").ok);
  EXPECT_TRUE(parse_text(comments + "t : n {\n}\n").ok);

  // 451 lines of 111 bytes, each holding a 100-byte string.
  std::string attributes;
  while (attributes.size() < 50000) attributes += "a: 1 b: \"" + std::string(100, 's') + "\"\n";
  EXPECT_TRUE(parse_text(attributes).ok);

  // A 60000-byte string, then a 60000-byte comment that ends the input without a line feed.
  EXPECT_TRUE(parse_text("a: \"" + std::string(60000, 's') + "\"\n#" + std::string(60000, 'c')).ok);
}

}  // namespace
}  // namespace vantor::test
