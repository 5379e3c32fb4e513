/*
 * Runs messages_about over a table of single outputs against one fixed file set, and checks the
 * file and line found for each case, or that nothing is found.
 */
#include "tools/content_build/build/summary.h"

#include <gtest/gtest.h>

namespace {

struct message_case_t {
  const char *name;
  const char *output;
  const char *path;  // the file named, or "" for none
  long line;
};

// The tool's messages name files relative to the root, in two forms; a path
// may itself hold parentheses, colons and spaces.
const message_case_t message_cases[] = {
    {"parse error", "*** ERROR *** : [content] units/a.zox(6): syntax error\n", "units/a.zox", 6},
    {"whole file", "*** ERROR *** : units/a.zox: Failed to parse\n", "units/a.zox", 0},
    {"parentheses in the name", "*** ERROR *** : [content] b(2).zox(3): syntax error\n", "b(2).zox", 3},
    {"colon and space in the name", "*** ERROR *** : co: lon.txt: Unable to open file\n", "co: lon.txt", 0},
    {"carriage return", "*** ERROR *** : units/a.zox: Failed\r\n", "units/a.zox", 0},
    {"another root", "*** ERROR *** : [other] units/a.zox(6): syntax error\n", "", 0},
    {"a file not of the run", "*** ERROR *** : units/z.zox: Failed\n", "", 0},
    {"no error mark", "units/a.zox: Failed\n", "", 0},
    {"first message kept", "*** ERROR *** : [content] units/a.zox(6): first\n*** ERROR *** : units/a.zox: second\n",
     "units/a.zox", 6},
};

TEST(summary, the_tool_messages_name_their_files) {
  // "co" sits beside "co: lon.txt", so the colon case passes only when the longer name wins over
  // the prefix it starts with.
  std::set<std::string> files = {"units/a.zox", "b(2).zox", "co: lon.txt", "co"};
  for (const message_case_t &c : message_cases) {
    std::vector<failed_source_t> found = messages_about("content", files, c.output);
    // An empty path in the table means the output must yield no entry at all.
    if (*c.path == '\0') {
      EXPECT_TRUE(found.empty()) << c.name;
      continue;
    }
    // ASSERT ends the whole test at the first case with a wrong count, so the later cases go
    // unchecked.
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].path, c.path) << c.name;
    EXPECT_EQ(found[0].line, c.line) << c.name;
  }
}

}  // namespace
