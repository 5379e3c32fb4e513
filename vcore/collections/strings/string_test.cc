/*
 * Typed tests run the shared behaviour on both a heap string and a 256-byte fixed string. Separate
 * tests pin what only one kind does: the fixed string cuts and answers false, while the dynamic
 * string grows in steps, shares the empty literal and moves its storage.
 */
#include "vcore/collections/strings/string.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::test {
namespace {

template <class S>
class StringTest : public ::testing::Test {};
using StringKinds = ::testing::Types<string_dyn_t, string_fixed_t<256>>;
TYPED_TEST_SUITE(StringTest, StringKinds);

TYPED_TEST(StringTest, FormatAndAppend) {
  TypeParam s;
  // "version:1" is 9 bytes, and appending "/-2" at length 9 gives 12.
  EXPECT_TRUE(s.format("%s:%u", "version", 1u));
  EXPECT_STREQ(s.c_str(), "version:1");
  EXPECT_TRUE(s.append_format("/%d", -2));
  EXPECT_STREQ(s.c_str(), "version:1/-2");
  EXPECT_EQ(s.length, 12u);
}

TYPED_TEST(StringTest, TrimRemovesTheWhitespaceSetButNotVerticalTab) {
  TypeParam s;
  s.assign("  \t x y \r\n");
  s.trim();
  EXPECT_STREQ(s.c_str(), "x y");
  EXPECT_EQ(s.length, 3u);
  s.assign("\v a ");
  s.trim();
  // A vertical tab is outside the trim set and stays.
  EXPECT_STREQ(s.c_str(), "\v a");
  s.assign(" \t\r\n\f");
  s.trim();
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_EQ(s.length, 0u);
}

TYPED_TEST(StringTest, RemovePrefix) {
  TypeParam s;
  s.assign("abc");
  // A failed match leaves the text intact.
  EXPECT_FALSE(s.remove_prefix("abd"));
  EXPECT_STREQ(s.c_str(), "abc");
  EXPECT_TRUE(s.remove_prefix("ab"));
  EXPECT_STREQ(s.c_str(), "c");
  s.assign("abc");
  EXPECT_TRUE(s.remove_prefix("abc"));
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_EQ(s.length, 0u);
}

TYPED_TEST(StringTest, SearchesFromTheEnd) {
  TypeParam s;
  s.assign("a/bc");
  EXPECT_EQ(s.find_last_separator(), 1u);
  s.assign("/");
  EXPECT_EQ(s.find_last_separator(), 0u);
  s.assign("abc");
  EXPECT_EQ(s.find_last_separator(), string::not_found);
  s.assign("/x/bin/y/bin/z");
  EXPECT_EQ(s.find_last("/bin/"), 8u);
  EXPECT_EQ(s.find_last("/lib/"), string::not_found);
  EXPECT_TRUE(s.ends_with("/z"));
  EXPECT_FALSE(s.ends_with("y"));
}

TYPED_TEST(StringTest, AssignWithOffsetStartAndCount) {
  TypeParam s;
  s.assign("hello");
  // Offset 2 keeps "he", then 3 bytes from index 1 of the source add "bcd".
  EXPECT_TRUE(s.assign(2, "abcdef", 1, 3));
  EXPECT_STREQ(s.c_str(), "hebcd");
  EXPECT_TRUE(s.assign(1, "xy\0z", 0, 10));  // stops at the source's NUL
  EXPECT_STREQ(s.c_str(), "hxy");
  EXPECT_TRUE(s.assign(1, "q", 0, 0));
  EXPECT_STREQ(s.c_str(), "h");
  EXPECT_EQ(s.length, 1u);
}

TYPED_TEST(StringTest, AssignRange) {
  TypeParam s;
  s.assign("ab");
  // Bytes 2 to 4 of the source go after the kept "a".
  EXPECT_TRUE(s.assign_range(1, {"0123456789", 2, 5}));
  EXPECT_STREQ(s.c_str(), "a234");
}

TYPED_TEST(StringTest, ClearKeepsStorage) {
  TypeParam s;
  s.assign("abc");
  uint32_t capacity = s.capacity;
  s.clear();
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_EQ(s.capacity, capacity);
}

TEST(StringFixed, FormatCutsWhatDoesNotFit) {
  string_fixed_t<256> s;
  std::string text(300, 'x');
  EXPECT_FALSE(s.format("%s", text.c_str()));
  // 256 bytes hold 255 characters plus the NUL.
  EXPECT_EQ(s.length, 255u);
  EXPECT_EQ(std::string(s.c_str()), std::string(255, 'x'));
}

TEST(StringFixed, AssignCutsAndAnswersFalse) {
  string_fixed_t<4> s;
  // 4 bytes hold three characters plus the NUL.
  EXPECT_FALSE(s.assign("abcdef"));
  EXPECT_STREQ(s.c_str(), "abc");
  EXPECT_TRUE(s.assign("ab"));
  EXPECT_FALSE(s.assign(2, "xy"));  // room for one more byte and the NUL
  EXPECT_STREQ(s.c_str(), "abx");
  EXPECT_FALSE(s.assign(3, "z"));  // only the NUL fits after the offset: nothing written
  EXPECT_STREQ(s.c_str(), "abx");
}

TEST(StringDyn, GrowthInStepsOf16AndByDoubling) {
  string_dyn_t s;
  EXPECT_EQ(s.capacity, 0u);
  // 21 bytes are needed, which rounds up to 32.
  EXPECT_TRUE(s.format("%s", "01234567890123456789"));
  EXPECT_EQ(s.capacity, 32u);
  // 40 rounds to 48 but doubling 32 gives 64; 150 rounds to 160, which beats doubling to 128.
  EXPECT_EQ(s.reserve(40), 64u);
  EXPECT_EQ(s.reserve(150), 160u);
  EXPECT_EQ(s.reserve(10), 160u);
  EXPECT_STREQ(s.c_str(), "01234567890123456789");
}

TEST(StringDyn, EmptyStringsShareTheLiteral) {
  string_dyn_t a;
  string_dyn_t b(nullptr);
  string_dyn_t c("");
  EXPECT_EQ(a.data, b.data);
  EXPECT_EQ(a.data, c.data);
  // Operations on a string backed by the literal must not write.
  a.clear();  // must not write into the shared literal
  a.trim();
  EXPECT_FALSE(a.remove_prefix("x"));
  EXPECT_STREQ(a.c_str(), "");
}

TEST(StringDyn, MoveTakesTheStorage) {
  string_dyn_t a("payload");
  string_dyn_t b;
  b = std::move(a);
  EXPECT_STREQ(b.c_str(), "payload");
  // The moved-from string is back to empty, with no storage.
  EXPECT_STREQ(a.c_str(), "");
  EXPECT_EQ(a.capacity, 0u);
  string_dyn_t c(std::move(b));
  EXPECT_STREQ(c.c_str(), "payload");
}

TEST(StringDyn, FormatOfLongTextsIsNeverCut) {
  string_dyn_t s;
  std::string text(100000, 'y');
  // 100000 characters plus the two brackets; reserve grows to fit, so nothing is cut.
  EXPECT_TRUE(s.format("<%s>", text.c_str()));
  EXPECT_EQ(s.length, 100002u);
}

}  // namespace
}  // namespace vantor::test
