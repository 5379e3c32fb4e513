/*
 * Checks that failure counts from 0 to 255 pass through unchanged and that larger counts, such as
 * 256 or 300, become 255.
 */
#include <gtest/gtest.h>

#include "tools/conv/scrivel/tool.h"

namespace vantor::test {
namespace {

TEST(ExitCode, FailureCountIsCappedAt255) {
  EXPECT_EQ(exit_code_from_failures(0), 0);
  EXPECT_EQ(exit_code_from_failures(2), 2);
  EXPECT_EQ(exit_code_from_failures(255), 255);
  EXPECT_EQ(exit_code_from_failures(256), 255);
  EXPECT_EQ(exit_code_from_failures(300), 255);
}

}  // namespace
}  // namespace vantor::test
