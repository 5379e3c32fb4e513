/*
 * Checks find_last_separator on Windows, where both '/' and the backslash count, so the answer is
 * whichever of the two comes last.
 */
#include <gtest/gtest.h>

#include "vcore/collections/strings/string.h"

namespace vantor::test {
namespace {

struct separator_case_t {
  const char *path;
  uint32_t last_separator;
};

// On Windows the backslash separates as "/" does.
TEST(PathSeparator, LastSeparator) {
  // In c:\x/y\z the last backslash sits at index 6, after the '/' at 4.
  const separator_case_t cases[] = {{"a/b\\c", 3}, {"a\\b", 1}, {"\\", 0}, {"c:\\x/y\\z", 6}};
  for (const separator_case_t &c : cases) {
    string_fixed_t<256> s;
    ASSERT_TRUE(s.assign(c.path));
    EXPECT_EQ(s.find_last_separator(), c.last_separator) << c.path;
  }
}

}  // namespace
}  // namespace vantor::test
