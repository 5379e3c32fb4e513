/*
 * Checks parse_context_t's starting values and how report_error and report_error_at format, limit
 * and record errors, with a message recorder catching what is posted. Cases cover the four
 * combinations of unit type and attribute in the suffix, printf-style arguments, the once-per-line
 * rule and its exemption, and failure marking with messages turned off.
 */
#include "tools/conv/scrivel/parse/parse_context.h"

#include <gtest/gtest.h>

#include "vcore/log/testing/message_recorder.h"

namespace vantor::test {
namespace {

TEST(ParseContext, starts_with_the_documented_values) {
  parse_context_t context("R", "P");
  EXPECT_EQ(context.max_component_length, 12u);
  EXPECT_EQ(context.max_components, 10u);
  EXPECT_EQ(context.line, 1u);
  EXPECT_EQ(context.attribute_line, -1);
  EXPECT_EQ(context.last_error_line, 0xFFFFFFFFu);
  EXPECT_STREQ(context.root.c_str(), "R");
  EXPECT_STREQ(context.path.c_str(), "P");
  EXPECT_TRUE(context.messages_enabled);
  EXPECT_FALSE(context.had_error);
  EXPECT_TRUE(context.unit_type.empty());
  EXPECT_TRUE(context.attribute.empty());
}

struct suffix_case_t {
  const char *unit_type;
  const char *attribute;
  const char *expected;
};

class ParseContextSuffix : public testing::TestWithParam<suffix_case_t> {};

TEST_P(ParseContextSuffix, names_unit_type_and_attribute) {
  const suffix_case_t &c = GetParam();
  test::message_recorder_t recorder;
  parse_context_t context("R", "P");
  context.line = 3;
  context.unit_type.assign(c.unit_type);
  context.attribute.assign(c.attribute);
  report_error(context, "Missing ':'");
  ASSERT_EQ(recorder.entries.size(), 1u);
  EXPECT_EQ(recorder.entries[0].text, c.expected);
  EXPECT_EQ(recorder.entries[0].level, msg_level_error);
  EXPECT_TRUE(context.had_error);
  EXPECT_EQ(context.last_error_line, 3u);
}

// An empty attribute without a unit type still prints "(attribute: )", while a unit type alone
// drops the attribute part.
INSTANTIATE_TEST_SUITE_P(Cases, ParseContextSuffix,
                         testing::Values(suffix_case_t{"", "diffuse", "[R] P(3): Missing ':' (attribute: diffuse)"},
                                         suffix_case_t{"", "", "[R] P(3): Missing ':' (attribute: )"},
                                         suffix_case_t{"foo", "", "[R] P(3): Missing ':' (unit type: foo)"},
                                         suffix_case_t{"foo", "bar",
                                                       "[R] P(3): Missing ':' (unit type: foo, attribute bar)"}));

TEST(ParseContext, formats_arguments_into_the_message) {
  test::message_recorder_t recorder;
  parse_context_t context("root/x", "a/b.zox");
  context.line = 12;
  report_error(context, "Bad value %s at %u%%", "q", 7u);
  ASSERT_EQ(recorder.entries.size(), 1u);
  EXPECT_EQ(recorder.entries[0].text, "[root/x] a/b.zox(12): Bad value q at 7% (attribute: )");
}

TEST(ParseContext, reports_once_per_line_but_at_is_exempt) {
  test::message_recorder_t recorder;
  parse_context_t context("R", "P");
  context.line = 5;
  report_error(context, "first");
  report_error(context, "second");
  report_error_at(context, 5, "third");
  EXPECT_EQ(context.last_error_line, 5u);
  context.line = 6;
  report_error(context, "fourth");
  report_error_at(context, 2, "fifth");
  EXPECT_EQ(context.last_error_line, 6u);
  EXPECT_EQ(recorder.texts(),
            (std::vector<std::string>{"[R] P(5): first (attribute: )", "[R] P(5): third (attribute: )",
                                      "[R] P(6): fourth (attribute: )", "[R] P(2): fifth (attribute: )"}));
}

// report_error_at never sets last_error_line, so a following report_error on the same line still
// posts.
TEST(ParseContext, report_at_leaves_the_line_limit_alone) {
  test::message_recorder_t recorder;
  parse_context_t context("R", "P");
  context.line = 4;
  report_error_at(context, 4, "at");
  EXPECT_EQ(context.last_error_line, 0xFFFFFFFFu);
  report_error(context, "plain");
  EXPECT_EQ(recorder.entries.size(), 2u);
}

TEST(ParseContext, disabled_messages_still_fail_the_parse) {
  test::message_recorder_t recorder;
  parse_context_t context("R", "P");
  context.messages_enabled = false;
  report_error(context, "hidden");
  EXPECT_TRUE(context.had_error);
  EXPECT_EQ(context.last_error_line, 1u);
  context.had_error = false;
  report_error_at(context, 9, "hidden too");
  EXPECT_TRUE(context.had_error);
  EXPECT_TRUE(recorder.entries.empty());
}

TEST(ParseContext, repeated_line_report_does_not_mark_failure_again) {
  test::message_recorder_t recorder;
  parse_context_t context("R", "P");
  report_error(context, "one");
  context.had_error = false;
  report_error(context, "two");
  EXPECT_FALSE(context.had_error);
}

}  // namespace
}  // namespace vantor::test
