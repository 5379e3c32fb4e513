/*
 * Checks the material parser against a table of texts, each with its expected verdict and exact
 * messages, and adds tests that scanner state does not carry over between files, that the parse
 * reads from offset 0 wherever the file stands, and that the parse makes no read request on the
 * scripted file. Each case writes its text into a memory file, parses it under root "data" and
 * path "mat/a.mat", and collects the messages posted meanwhile. The helpers rebuild the parser's
 * message texts, so a change in wording or line numbering fails the rows.
 */
#include "tools/conv/scrivel/mat/mat_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/conv/scrivel/mat/mat_scanner.h"
#include "vcore/log/testing/message_recorder.h"
#include "vcore/ufs/mem_file.h"
#include "vcore/ufs/testing/scripted_file.h"

namespace vantor::test {
namespace {

// Ends every syntax error message; the comparison is exact, so the two spaces after the first
// period and the list of signs must match the parser's text.
const char *const suffix = ".  Most likely missing '{', '}', '[', ']', ',' or attribute value.";

// Builds the full syntax error text: syntax_error(2, "diffuse") gives "[data] mat/a.mat(2): syntax
// error" followed by the suffix and " (attribute: diffuse)". Rows whose text holds no attribute,
// such as the empty file, pass an empty attribute.
std::string syntax_error(int line, const char *attribute) {
  return "[data] mat/a.mat(" + std::to_string(line) + "): syntax error" + suffix + " (attribute: " + attribute + ")";
}

// Builds the other messages in the same frame, without the suffix: report(2, "Missing ':'",
// "diffuse") gives "[data] mat/a.mat(2): Missing ':' (attribute: diffuse)".
std::string report(int line, const std::string &text, const char *attribute) {
  return "[data] mat/a.mat(" + std::to_string(line) + "): " + text + " (attribute: " + attribute + ")";
}

struct parsed_t {
  bool accepted;
  std::vector<std::string> messages;
};

// The file is not rewound after the write, so every table row also checks that the parse starts at
// offset 0.
parsed_t parse(const std::string &text) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  // Only EXPECTed: a failed write is reported, and the parse still runs on whatever the file
  // holds.
  EXPECT_TRUE(file->write(text.data(), static_cast<uint32_t>(text.size())));
  // The parse reads from offset 0 wherever the file stands.
  message_recorder_t recorder;
  // Root and path match the "[data] mat/a.mat(...)" prefix that syntax_error and report build.
  bool accepted = mat_parse_file("data", "mat/a.mat", file.get());
  return {accepted, recorder.texts()};
}

// One table row; its name becomes the test name through the lambda at the end of the table, so it
// must be unique and hold only letters, digits and underscores.
struct file_case_t {
  const char *name;
  std::string text;
  bool accepted;
  std::vector<std::string> messages;
};

class MatParse : public testing::TestWithParam<file_case_t> {};

// Both the verdict and the whole message list are compared, so a missing, extra or reordered
// message fails the row even when the verdict matches.
TEST_P(MatParse, accepts_or_reports) {
  const file_case_t &c = GetParam();
  parsed_t p = parse(c.text);
  EXPECT_EQ(p.accepted, c.accepted);
  EXPECT_EQ(p.messages, c.messages);
}

// Accepted with no messages; covers a '#' comment line, indexed attributes such as aux [1] and
// texture [2], the bare normalize, number forms such as 1., .5 and -1e-3, negative values and a
// '//' comment after the closing brace.
const char *const every_attribute = "# every attribute once\n"
                                    "material: \"materials/stone_01\" {\n"
                                    "  add_ambient: 0.5\n"
                                    "  ambient: {0, 0.1, -1e-3}\n"
                                    "  aux: 4\n"
                                    "  aux [1]: {1, 2}\n"
                                    "  color [0]: {1, 2, 3, 4}\n"
                                    "  color: {1., .5, 2}\n"
                                    "  controller: \"ctrl/wave\"\n"
                                    "  diffuse: {1, 1, 1}\n"
                                    "  emission: {0, 0, 0}\n"
                                    "  env_factor: {1, 2, 3}\n"
                                    "  fresnel: {0.2, 5}\n"
                                    "  matter: \"stone\"\n"
                                    "  normalize\n"
                                    "  reflection: 1\n"
                                    "  reflection2: -0.25\n"
                                    "  shadow_bias: 0.001\n"
                                    "  shininess: 32\n"
                                    "  specular: {1, 1, 1}\n"
                                    "  substance: \"rock\"\n"
                                    "  texture: \"tex/stone.dds\"\n"
                                    "  texture [2]: \"tex/stone_n.dds\"\n"
                                    "  texture_name [0]: \"Stone_Diffuse\"\n"
                                    "  tint: {1, 0.5, 0.25}\n"
                                    "  tint_opacity: 0.75\n"
                                    "  queue_bias: -2\n"
                                    "}  // end\n";

INSTANTIATE_TEST_SUITE_P(
    Table, MatParse,
    testing::Values(
        file_case_t{"every_attribute", every_attribute, true, {}},
        file_case_t{"empty_block", "material: \"m\" {}", true, {}},
        file_case_t{"crlf_lines", "material: \"m\" {\r\n  shininess: 2\r\n}\r\n", true, {}},
        file_case_t{"empty_file", "", false, {syntax_error(1, "")}},
        file_case_t{"only_blanks_and_comments", "\n// nothing\n", false, {syntax_error(3, "")}},
        // Recovery skips to the second block's closing brace; the parse is still refused.
        file_case_t{"second_block",
                    "material: \"a\" {\n}\nmaterial: \"b\" {\n  shininess: 1\n}\n",
                    false,
                    {syntax_error(3, "material")}},
        file_case_t{"normalize_then_attribute", "material: \"m\" {\n  normalize\n  shininess: 4\n}\n", true, {}},
        file_case_t{
            "normalize_with_colon", "material: \"m\" {\n  normalize: 1\n}\n", false, {syntax_error(2, "normalize")}},
        file_case_t{"texture_negative_index",
                    "material: \"m\" {\n  texture [-1]: \"t.dds\"\n}\n",
                    false,
                    {report(2, "Negative integer as index", "texture")}},
        file_case_t{"texture_empty_index",
                    "material: \"m\" {\n  texture []: \"t.dds\"\n}\n",
                    false,
                    {report(2, "Missing attribute index", "texture")}},
        file_case_t{"texture_index", "material: \"m\" {\n  texture [2]: \"t.dds\"\n}\n", true, {}},
        // The index is named with the line of its number, not of the closing bracket.
        file_case_t{"negative_index_split_over_lines",
                    "material: \"m\" {\n  color [\n -3\n ]: 1\n}\n",
                    false,
                    {report(3, "Negative integer as index", "color")}},
        // Exempt from the one-report-per-line limit.
        file_case_t{"negative_index_after_another_report",
                    "material: \"m\" {\n  color [-3] 1\n}\n",
                    false,
                    {report(2, "Negative integer as index", "color"), report(2, "Missing ':'", "color")}},
        file_case_t{
            "negative_index_after_report_on_same_line",
            "material: \"m\" {\n  bogus [-3]: 1\n}\n",
            false,
            {report(2, "Invalid attribute name \"bogus\"", "bogus"), report(2, "Negative integer as index", "bogus")}},
        file_case_t{"missing_colon_on_line_3_and_the_rest_still_checked",
                    "material: \"m\" {\n  normalize\n  diffuse {1, 2, 3}\n  tint: {1, 2, 3}\n"
                    "  queue_bias: 1.5\n}\n",
                    false,
                    {report(3, "Missing ':'", "diffuse"), syntax_error(5, "queue_bias")}},
        file_case_t{"ambient_alone_then_diffuse",
                    "material: \"m\" {\n  normalize\n  shininess: 1\n  ambient\n  diffuse: {1, 2, 3}\n}\n",
                    false,
                    {report(5, "Missing ':'", "diffuse")}},
        file_case_t{
            "missing_colon_after_material", "material \"m\" {\n}\n", false, {report(1, "Missing ':'", "material")}},
        // The missing brace is noticed on the token that stands in its place.
        file_case_t{"missing_opening_brace",
                    "material: \"m\"\n  shininess: 1\n}\n",
                    false,
                    {report(2, "Missing '{'", "shininess")}},
        file_case_t{
            "two_numbers_for_three", "material: \"m\" {\n  diffuse: {1, 2}\n}\n", false, {syntax_error(2, "diffuse")}},
        // Recovery resumes at the next colon and ends three tokens later.
        file_case_t{"recovery_resumes_at_next_colon",
                    "material: \"m\" {\n  diffuse: {1, 2}\n  specular: {1 2 3}\n  tint: {1, 2, 3}\n"
                    "  shininess 2\n}\n",
                    false,
                    {syntax_error(2, "diffuse"), syntax_error(3, "specular"), report(5, "Missing ':'", "shininess")}},
        // An error within three tokens of the last one stays silent.
        file_case_t{"errors_while_recovering_are_not_reported",
                    "material: \"m\" {\n  diffuse: {1, 2}\n  specular: 1 2\n  tint: {1, 2, 3}\n}\n",
                    false,
                    {syntax_error(2, "diffuse")}},
        file_case_t{"queue_bias_needs_an_integer",
                    "material: \"m\" {\n  queue_bias: 1.5\n}\n",
                    false,
                    {syntax_error(2, "queue_bias")}},
        file_case_t{"two_problems_on_one_line",
                    "material: \"m\" {\n  texture \"a b\"\n}\n",
                    false,
                    {report(2, "Invalid string \"\"a b\"\"", "texture")}},
        file_case_t{"invalid_name_with_value",
                    "material: \"m\" {\n  gloss [1]: {1, 2, 3, 4}\n  shininess: 1\n}\n",
                    false,
                    {report(2, "Invalid attribute name \"gloss\"", "gloss")}},
        file_case_t{"invalid_name_needs_its_colon",
                    "material: \"m\" {\n  gloss 1\n  shininess: 1\n}\n",
                    false,
                    {report(2, "Invalid attribute name \"gloss\"", "gloss")}},
        file_case_t{"unterminated_string_swallows_the_rest",
                    "material: \"m\" {\n  matter: \"abc\n}\n",
                    false,
                    {report(2, "Invalid string \"\"abc\n}\n\"", "matter"), syntax_error(4, "matter")}},
        file_case_t{"nul_byte",
                    std::string("material: \"m\" {\0}", 17),
                    false,
                    {report(1, "Invalid character ''", "material")}},
        file_case_t{
            "end_inside_the_block", "material: \"m\" {\n  shininess: 1\n", false, {syntax_error(3, "shininess")}},
        file_case_t{"text_after_the_block", "material: \"m\" {\n}\n}\n", false, {syntax_error(3, "material")}}),
    [](const testing::TestParamInfo<file_case_t> &info) { return info.param.name; });

// Scanner state is process-wide, so this test runs two parses in a row and checks that the second
// is reported as a fresh file.
TEST(MatParseState, next_file_starts_on_line_1) {
  // A file that ends inside a string leaves the scanner far down its text.
  parse("material: \"m\" {\n\n\n  matter: \"open\n\n\n");
  // If the scanner's line count or last attribute outlived the first file, this report would carry
  // a line later than 2 or the attribute "matter" instead of "aux".
  parsed_t p = parse("material: \"m\" {\n  aux [-1]: 1\n}\n");
  EXPECT_FALSE(p.accepted);
  EXPECT_EQ(p.messages, (std::vector<std::string>{report(2, "Negative integer as index", "aux")}));
}

// Guards the rule the table relies on: a file whose position stands at its end still parses from
// offset 0 and is accepted with no message.
TEST(MatParseState, reads_from_offset_0_wherever_the_file_stands) {
  std::unique_ptr<mem_file_t> file = create_mem_file();
  const std::string text = "material: \"m\" {}";
  ASSERT_TRUE(file->write(text.data(), static_cast<uint32_t>(text.size())));
  // Confirms the precondition: after the write the position equals the text's 16 bytes, not 0.
  EXPECT_EQ(file->position, text.size());
  message_recorder_t recorder;
  EXPECT_TRUE(mat_parse_file("data", "mat/a.mat", file.get()));
  EXPECT_TRUE(recorder.texts().empty());
}

// The expected message is the same line-1 syntax error as the empty_file row, and the read counter
// must stay at 0, so the parse reaches its end of input without any read request on the file.
TEST(MatParseRead, an_empty_file_is_not_read) {
  scripted_file_t file("a");
  file.fail_read_at = 1;
  message_recorder_t recorder;
  EXPECT_FALSE(mat_parse_file("data", "mat/a.mat", &file));
  EXPECT_EQ(file.reads, 0u);
  EXPECT_EQ(recorder.texts(), std::vector<std::string>{syntax_error(1, "")});
}

}  // namespace
}  // namespace vantor::test
