// The command line of the real binary, staged under a temporary base folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/conv/scrivel/e2e/staged_tool.h"

namespace vantor::test {
namespace {

// The whole standard error of every root failure: missing, without a value, too long, a file, or
// not given at all.
const char *const no_root = "*** ERROR *** : failed to determine root directory\r\n";

// out and err are the full expected streams, and empty means nothing was written.
struct usage_case_t {
  std::vector<std::string> arguments;
  int exit_code;
  const char *out;
  const char *err;
};

// "-V" wins even next to a root that does not exist. "-root" followed by an option or by "+x" has
// no value.
TEST(CommandLine, UsageErrorsAndVersion) {
  staged_tool_t tool;
  tool.make_folder("data");
  const std::string long_root(256, 'r');
  const usage_case_t cases[] = {
      {{}, 1, "", "*** ERROR *** : scrivel: not enough parameters\r\n"},
      {{"-V"}, 0, "version:1\r\n", ""},
      {{"a.txt", "-V", "-root", "nowhere"}, 0, "version:1\r\n", ""},
      {{"-root"}, 1, "", no_root},
      {{"-root", "-format", "zox"}, 1, "", no_root},
      {{"-root", "+x"}, 1, "", no_root},
      {{"-root", long_root}, 1, "", no_root},
      {{"a.txt"}, 1, "", no_root},
      {{"-root", "missing"}, 1, "", no_root},
      {{"-Root", "data"}, 1, "", no_root},
      {{"--root", "data"}, 1, "", no_root},
      {{"-root", "data", "-format"}, 1, "", "*** ERROR *** : scrivel: not enough parameters for -format\r\n"},
      {{"-root", "data", "-format", "ZOX", "a.txt"}, 1, "", "*** ERROR *** : scrivel: invalid format type: ZOX\r\n"},
      {{"-root", "data", "-format", "json"}, 1, "", "*** ERROR *** : scrivel: invalid format type: json\r\n"},
      {{"-root", "data"}, 0, "", ""},
      {{"-root", "data", "-format", "mat"}, 0, "", ""},
  };
  for (const auto &c : cases) {
    std::string line;
    // Each argument in the trace label is cut to 20 bytes, so the 256-byte root stays short.
    for (auto &a : c.arguments) line += a.substr(0, 20) + " ";
    auto result = tool.run(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << line;
    EXPECT_EQ(result.out, c.out) << line;
    EXPECT_EQ(result.err, c.err) << line;
  }
}

// A plain file in the root's place fails like a missing folder.
TEST(CommandLine, RootIsANonFolderFile) {
  staged_tool_t tool;
  tool.write("plain", "x");
  auto result = tool.run({"-root", "plain"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, no_root);
}

TEST(CommandLine, RootTooLongOnceJoinedToTheBaseIsNotTestedCut) {
  staged_tool_t tool;
  // base + "/" + root is over 255 bytes while its first 255 bytes name a folder.
  std::string root(300 - tool.base().size(), 'a');
  // base + "/" + this prefix is exactly 255 bytes, while the joined root is 301. The tool must
  // fail rather than land on this folder by cutting the path.
  tool.make_folder(root.substr(0, 255 - tool.base().size() - 1));
  auto result = tool.run({"-root", root});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, no_root);
}

}  // namespace
}  // namespace vantor::test
