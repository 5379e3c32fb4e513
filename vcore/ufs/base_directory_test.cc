/*
 * Checks the cut before the last "/bin/" on a table of executable paths: backslashes stay as
 * ordinary characters, a later /bin/ wins, and the base can be empty. Also checks that backslashes
 * become slashes in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "vcore/ufs/base_directory.h"

namespace vantor::test {
namespace {

struct base_case_t {
  const char *executable;
  bool ok;
  const char *base;
};

TEST(BaseDirectory, CutBeforeTheLastBinFolder) {
  const base_case_t cases[] = {
      {"/game/bin/x/scrivel", true, "/game"},
      // A backslash is part of a folder's name, not a separator.
      {"/g\\ame/bin/x/scrivel", true, "/g\\ame"},
      {"/game\\bin\\x/scrivel", false, ""},
      {"/a/bin/b/bin/c/scrivel", true, "/a/bin/b"},
      {"/bin/scrivel", true, ""},
      {"/usr/local/scrivel", false, ""},
      {"/game/binary/scrivel", false, ""},
  };
  for (const auto &c : cases) {
    path_string_t out;
    EXPECT_EQ(base_directory_from_executable(out, c.executable), c.ok) << c.executable;
    if (c.ok) {
      EXPECT_STREQ(out.c_str(), c.base) << c.executable;
    }
  }
  // 1 + 250 + 14 = 265 characters. The path contains /bin/, so the false must come from
  // path.assign refusing it.
  std::string long_path = "/" + std::string(250, 'd') + "/bin/x/scrivel";
  path_string_t out;
  EXPECT_FALSE(base_directory_from_executable(out, long_path.c_str()));
}

TEST(NormalizeSlashes, TurnsBackslashesIntoSlashes) {
  path_string_t s("sub\\dir\\\\x/y");
  normalize_slashes(s);
  EXPECT_STREQ(s.c_str(), "sub/dir//x/y");
}

}  // namespace
}  // namespace vantor::test
