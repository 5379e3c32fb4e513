// How the tool reads the names in its root and file arguments on Windows,
// through the real binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/conv/scrivel/e2e/staged_tool.h"

namespace vantor::test {
namespace {

std::string dep_text(const std::string &p) { return "version:1\r\n" + p + "\r\n"; }

// Every file below `folder` (the trees' folders may exist, files may not).
std::vector<std::string> files_under(const std::string &folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    if (it->is_regular_file()) found.push_back(it->path().generic_string());
  return found;
}

// Windows splits paths at backslashes too, drops the dots and spaces that end
// a name, keeps device names (con, nul) and drive names for itself, and reads
// "a:b" as the stream b of the file a. Each is answered with the tool's usual
// message and exit code, and nothing is written outside the trees.
TEST(Names, RootAndFileNamesAsWindowsReadsThem) {
  struct case_t {
    const char *root;
    const char *file;
    const char *source;  // written under the base before the run, "" for none
    int exit_code;
    const char *err;     // "%s" stands for the file argument
    const char *target;  // the cache file, under rsrc; "" when nothing may be written
  } cases[] = {
      {"sub\\dir", "a.txt", "sub/dir/a.txt", 0, "", "sub/dir/@cache/a.txt"},
      {"R", "a\\b.txt", "R/a/b.txt", 0, "", "R/@cache/a/b.txt"},
      {"R", "d\\.\\f.txt", "R/d/f.txt", 0, "", "R/@cache/d/f.txt"},
      // The command line arrives as UTF-16, outside any code page too.
      {"R", "\xc3\xa9t\xc3\xa9.txt", "R/\xc3\xa9t\xc3\xa9.txt", 0, "", "R/@cache/\xc3\xa9t\xc3\xa9.txt"},
      {"R", "\xe6\x97\xa5\xf0\x9f\x98\x80.zox", "R/\xe6\x97\xa5\xf0\x9f\x98\x80.zox", 0, "",
       "R/@cache/\xe6\x97\xa5\xf0\x9f\x98\x80.zox"},
      {"R", "con", "", 1, "%s: Unable to open file", ""},
      {"R", "nul", "", 1, "%s: Unable to open file", ""},
      {"R", "a:b", "R/a", 1, "%s: Unable to open file", ""},
      {"R", "c:/a.txt", "R/a.txt", 1, "%s: Unable to open file", ""},
      {"R", "C:\\a.txt", "R/a.txt", 1, "%s: Unable to open file", ""},
      {"R", "plain.", "R/plain", 1,
       "%s: Refused: this system would not keep a name that ends in a dot or a space as written.", ""},
      {"R", "x.atomic.", "R/x.atomic", 1,
       "%s: Refused: this system would not keep a name that ends in a dot or a space as written.", ""},
      {"R", "d. \\f.txt", "R/d/f.txt", 1,
       "%s: Refused: this system would not keep a name that ends in a dot or a space as written.", ""},
      // Names that differ in case only are one name here: "x.txt.Atomic" is
      // the buffer of "x.txt", and converting one would overwrite the other.
      {"R", "x.txt.Atomic", "R/x.txt.Atomic", 1,
       "%s: Refused: names ending in \".atomic\" are kept for the files being written.", ""},
      {"R", "d.ATOMIC\\f.txt", "R/d.ATOMIC/f.txt", 1,
       "%s: Refused: names ending in \".atomic\" are kept for the files being written.", ""},
      {"R", "x.\xc3\xa0tomic", "R/x.\xc3\xa0tomic", 0, "", "R/@cache/x.\xc3\xa0tomic"},
      {"R", "d\\..\\..\\R\\a.txt", "R/a.txt", 1,
       "%s: Refused: a \"..\" component could lead out of the content root's trees.", ""},
      {"d:", "a.txt", "", 1, "failed to determine root directory", ""},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(std::string(c.root) + " " + c.file);
    staged_tool_t staged;
    staged.make_folder(c.root[1] == ':' ? "R" : c.root);
    if (c.source[0] != 0) staged.write(c.source, "x\r\n");
    auto result = staged.run({"-root", c.root, c.file});
    EXPECT_EQ(result.exit_code, c.exit_code);
    std::string err = c.err;
    if (size_t at = err.find("%s"); at != std::string::npos) err.replace(at, 2, c.file);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, err.empty() ? "" : "*** ERROR *** : " + err + "\r\n");
    if (c.target[0] == 0) {
      EXPECT_EQ(files_under(staged.path("rsrc")), std::vector<std::string>{});
    } else {
      std::string trees = std::string(c.target).substr(0, std::string(c.target).find("/@cache/"));
      std::string relative = std::string(c.target).substr(trees.size() + 8);
      EXPECT_EQ(staged.read("rsrc/" + std::string(c.target)), "x\n");
      EXPECT_EQ(staged.read("rsrc/" + trees + "/@dep/" + relative), dep_text(c.file));
    }
  }
}

}  // namespace
}  // namespace vantor::test
