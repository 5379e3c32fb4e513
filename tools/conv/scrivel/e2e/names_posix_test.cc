// How the tool reads the names in its root and file arguments on Linux,
// through the real binary.
#include <gtest/gtest.h>

#include <string>

#include "tools/conv/scrivel/e2e/staged_tool.h"

namespace vantor::test {
namespace {

std::string dep_text(const std::string &p) { return "version:1\r\n" + p + "\r\n"; }

TEST(Names, RootAndFileNamesAsLinuxReadsThem) {
  // Only a backslash in -root is a separator (tested as written, then used
  // with '/'); below it, and in file arguments, ':' and '\\' are name bytes.
  struct case_t {
    const char *root;
    const char *file;
    const char *source;  // where the source is written, under the base
    const char *trees;   // the cache and dependency trees' root, under the base
  } cases[] = {
      {"sub\\dir", "a.txt", "sub/dir/a.txt", "rsrc/sub/dir"},
      {"d:", "a.txt", "d:/a.txt", "rsrc/d:"},
      {"R", "c:/a.txt", "R/c:/a.txt", "rsrc/R"},
      {"R", "a\\b.txt", "R/a\\b.txt", "rsrc/R"},
      {"R", "sub\\/a.txt", "R/sub\\/a.txt", "rsrc/R"},
      // Dots that end a name do not make it a step up (Windows refuses it).
      {"R", "sub/x..", "R/sub/x..", "rsrc/R"},
      // Names differ in case here: no buffer's name (Windows refuses them).
      {"R", "x.txt.Atomic", "R/x.txt.Atomic", "rsrc/R"},
      {"R", "d.ATOMIC/f.txt", "R/d.ATOMIC/f.txt", "rsrc/R"},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(std::string(c.root) + " " + c.file);
    staged_tool_t staged;
    staged.make_folder(c.root);
    staged.write(c.source, "x\r\n");
    auto result = staged.run({"-root", c.root, c.file});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(staged.read(std::string(c.trees) + "/@cache/" + c.file), "x\n");
    EXPECT_EQ(staged.read(std::string(c.trees) + "/@dep/" + c.file), dep_text(c.file));
  }
}

}  // namespace
}  // namespace vantor::test
