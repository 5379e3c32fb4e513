/*
 * Checks file_path_of_uri on good and bad URIs, and that each path it accepts survives a trip
 * through uri_of_file_path and back.
 */
#include "tools/lsp/document_uri.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

struct uri_case_t {
  const char *uri;
  bool ok;
  const char *path;
};

TEST(DocumentUriTest, FilePathOfUri) {
  const uri_case_t cases[] = {
      {"file:///a/b.zox", true, "/a/b.zox"},
      {"file:///a/b%20c%C3%A9.zox", true, "/a/b c\xC3\xA9.zox"},
      {"file://localhost/a.zox", true, "/a.zox"},
      {"file:///C:/units/a.zox", true, "C:/units/a.zox"},
      {"file:///c%3A/a.zox", true, "c:/a.zox"},
      {"file://server/a.zox", false, ""},
      {"untitled:1", false, ""},
      {"file:///a%2", false, ""},
      {"file:///a%zz", false, ""},
      {"file:///a%00b", false, ""},
  };
  for (const uri_case_t &c : cases) {
    std::string path;
    EXPECT_EQ(file_path_of_uri(c.uri, path), c.ok) << c.uri;
    if (c.ok) {
      EXPECT_EQ(path, c.path) << c.uri;
      // And back: the URI of the path names the same path.
      std::string again;
      // The round trip compares paths, not URIs: "c%3A" comes back as "c:".
      EXPECT_TRUE(file_path_of_uri(uri_of_file_path(path), again)) << c.uri;
      EXPECT_EQ(again, path) << c.uri;
    }
  }
}

}  // namespace
}  // namespace vantor
