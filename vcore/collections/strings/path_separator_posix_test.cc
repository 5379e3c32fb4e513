#include <gtest/gtest.h>

#include "vcore/collections/strings/string.h"

namespace vantor::test {
namespace {

struct separator_case_t {
  const char *path;
  uint32_t last_separator;
};

// On Linux a backslash is part of a name.
TEST(PathSeparator, LastSeparator) {
  const separator_case_t cases[] = {{"a/b\\c", 1}, {"a\\b", string::not_found}, {"\\", string::not_found}};
  for (const separator_case_t &c : cases) {
    string_fixed_t<256> s;
    ASSERT_TRUE(s.assign(c.path));
    EXPECT_EQ(s.find_last_separator(), c.last_separator) << c.path;
  }
}

}  // namespace
}  // namespace vantor::test
