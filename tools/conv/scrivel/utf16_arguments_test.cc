/*
 * Checks the UTF-16 to UTF-8 argument copies against a table of command lines. Each case gives the
 * UTF-8 text expected for each argument, null where a surrogate stands unpaired, and the expected
 * count of arguments before the first null.
 */
#include "tools/conv/scrivel/utf16_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcore/log/testing/message_recorder.h"

namespace vantor::test {
namespace {

struct arguments_case_t {
  const char *what;
  std::vector<std::u16string> line;
  std::vector<const char *> expected;  // null: did not convert
  int prefix;
};

TEST(Utf16Arguments, ConvertsEachArgumentAndKeepsThoseThatDoNotAsNull) {
  // A failed argument does not stop the others: in "lone leading surrogate", "b.txt" still
  // converts after the null at index 3, but the prefix stays 3.
  const arguments_case_t cases[] = {
      {"plain", {u"scrivel", u"-root", u"data", u"a.txt"}, {"scrivel", "-root", "data", "a.txt"}, 4},
      {"empty argument", {u"scrivel", u"", u"b"}, {"scrivel", "", "b"}, 3},
      {"outside the code page",
       {u"scrivel", u"\u00e9t\u00e9.txt", u"\u65e5.zox"},
       {"scrivel", "\xc3\xa9t\xc3\xa9.txt", "\xe6\x97\xa5.zox"},
       3},
      {"surrogate pair", {u"scrivel", u"\U0001F600"}, {"scrivel", "\xf0\x9f\x98\x80"}, 2},
      {"lone leading surrogate",
       {u"scrivel", u"-root", u"data", std::u16string(u"a") + char16_t(0xD800) + u".txt", u"b.txt"},
       {"scrivel", "-root", "data", nullptr, "b.txt"},
       3},
      {"leading surrogate at the end", {u"scrivel", std::u16string(u"a") + char16_t(0xDBFF)}, {"scrivel", nullptr}, 1},
      {"lone trailing surrogate",
       {u"scrivel", u"ok", std::u16string(1, char16_t(0xDC00)) + u"x", u"z"},
       {"scrivel", "ok", nullptr, "z"},
       2},
  };
  for (const arguments_case_t &c : cases) {
    SCOPED_TRACE(c.what);
    message_recorder_t recorder;
    std::vector<const uint16_t *> line;
    // The 16-bit units of each u16string are handed over as they are, and c.line keeps them alive
    // through the conversion.
    for (const std::u16string &word : c.line) line.push_back(reinterpret_cast<const uint16_t *>(word.c_str()));
    utf16_arguments_t arguments;
    ASSERT_TRUE(arguments.convert(int(line.size()), line.data()));
    ASSERT_EQ(arguments.argc(), int(c.expected.size()));
    for (size_t i = 0; i < c.expected.size(); ++i) {
      if (c.expected[i] == nullptr) {
        // Null slots are compared as pointers; the other slots are first checked for null so that
        // STREQ compares text.
        EXPECT_EQ(arguments.argv()[i], nullptr) << i;
      } else {
        ASSERT_NE(arguments.argv()[i], nullptr) << i;
        EXPECT_STREQ(arguments.argv()[i], c.expected[i]) << i;
      }
    }
    EXPECT_EQ(arguments.argv()[c.expected.size()], nullptr) << "the vector ends with a null";
    EXPECT_EQ(arguments.convertible_prefix(), c.prefix);
  }
}

TEST(Utf16Arguments, NoArgumentsIsAnEmptyVector) {
  utf16_arguments_t arguments;
  // A count of 0 returns before the array is read, so a null array is accepted and nothing is
  // allocated.
  EXPECT_TRUE(arguments.convert(0, nullptr));
  EXPECT_EQ(arguments.argc(), 0);
  EXPECT_EQ(arguments.convertible_prefix(), 0);
}

}  // namespace
}  // namespace vantor::test
