#include "vcore/units/token.h"

#include <gtest/gtest.h>

namespace vantor::test {
namespace {

struct token_case_t {
  token_t value;
  const char *text;
};

class TokenToTextCases : public testing::TestWithParam<token_case_t> {};

TEST_P(TokenToTextCases, gives_the_packed_text) {
  string_dyn_t out("stale");
  EXPECT_TRUE(token_to_text(out, GetParam().value));
  EXPECT_STREQ(out.c_str(), GetParam().text);
  string_fixed_t<13> fixed;
  EXPECT_TRUE(token_to_text(fixed, GetParam().value));
  EXPECT_STREQ(fixed.c_str(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, TokenToTextCases,
                         testing::Values(token_case_t{0, ""}, token_case_t{1, "0"}, token_case_t{10, "9"},
                                         token_case_t{11, "a"}, token_case_t{36, "z"}, token_case_t{37, "_"},
                                         token_case_t{19239, "abc"}, token_case_t{1417, "a_"},
                                         token_case_t{9065737908494995455ull, "____________"},
                                         // Bit 63 is ignored.
                                         token_case_t{(1ull << 63) | 19239, "abc"}, token_case_t{(1ull << 63), ""},
                                         // A zero digit ends the name: 'a' then a gap then 'b'.
                                         token_case_t{11 + 12 * 38 * 38, "a"}, token_case_t{38, ""}));

TEST(TokenToText, small_fixed_string_cuts_and_answers_false) {
  string_fixed_t<3> out;
  EXPECT_FALSE(token_to_text(out, 19239));
  EXPECT_STREQ(out.c_str(), "ab");
}

TEST(TokenToText, thirteenth_digit_below_a_gap_is_never_reached) {
  // Below 2^63 a non-zero thirteenth digit forces a zero twelfth one, so the
  // name stops before it: 38^12 + "abc".
  string_fixed_t<13> out;
  EXPECT_TRUE(token_to_text(out, 9065737908495014695ull));
  EXPECT_STREQ(out.c_str(), "abc");
}

}  // namespace
}  // namespace vantor::test
