// What the whole-file read refuses and reports is the same for both text
// formats; only the message prefix and the root and path differ.
#include "tools/conv/scrivel/parse/parse_whole_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/conv/scrivel/mat/mat_parse.h"
#include "tools/conv/scrivel/mat/mat_scanner.h"
#include "tools/conv/scrivel/zox/zox_parse.h"
#include "tools/conv/scrivel/zox/zox_scanner.h"
#include "vcore/collections/testing/memory_limit_test_util.h"
#include "vcore/log/testing/message_recorder.h"
#include "vcore/ufs/testing/scripted_file.h"

namespace vantor::test {
namespace {

struct format_t {
  const char *name;
  bool (*parse_file)(const char *root, const char *path, file_t *file);
  const char *root;
  const char *path;
  const char *prefix;  // the format's file messages begin with "[root] "
  uint64_t max_bytes;
};

const format_t formats[] = {
    {"zox", zox_parse_file, "content", "units/a.zox", "", zox_scanner_max_bytes},
    {"mat", mat_parse_file, "data", "mat/a.mat", "[data] ", mat_scanner_max_bytes},
};

// The message with the format's prefix, and its path put where `{}` stands.
std::string message(const format_t &format, const std::string &text) {
  std::string out = format.prefix + text;
  size_t at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, format.path);
  return out;
}

struct failure_case_t {
  uint64_t size;
  bool read_fails;
  bool wait_fails;
  uint32_t reads;  // read requests made before giving up
  const char *message;
};

TEST(ParseWholeFile, FailuresAreReportedOnceAndAnswerFalse) {
  const failure_case_t cases[] = {
      {10, true, false, 1, "error reading from file {}"},
      {10, false, true, 1, "error reading from file {}"},
      // Refused before a byte is read. The scanner counts in int: 2147483646
      // is the first size it cannot hold.
      {0x7FFFFFFEull, false, false, 0, "The file '{}' is bigger than we can handle: size 2147483646."},
      {0xC0000000ull, false, false, 0, "The file '{}' is bigger than we can handle: size 3221225472."},
      {0xFFFFFFFFull, false, false, 0, "The file '{}' is bigger than we can handle: size 4294967295."},
      {0x100000000ull, false, false, 0, "The file '{}' is bigger than we can handle: size 4294967296."},
      {5000000000ull, false, false, 0, "The file '{}' is bigger than we can handle: size 5000000000."},
      {0xFFFFFFFFFFFFFFFFull, false, false, 0,
       "The file '{}' is bigger than we can handle: size 18446744073709551615."},
  };
  for (const format_t &format : formats) {
    for (const failure_case_t &c : cases) {
      SCOPED_TRACE(testing::Message() << format.name << " size " << c.size);
      message_recorder_t recorder;
      scripted_file_t file("a");
      file.stat_size = c.size;
      file.fail_read_at = c.read_fails || c.wait_fails ? 1 : 0;
      file.fail_in_wait = c.wait_fails;
      EXPECT_FALSE(format.parse_file(format.root, format.path, &file));
      EXPECT_EQ(file.reads, c.reads);
      EXPECT_EQ(recorder.texts(), std::vector<std::string>{message(format, c.message)});
    }
  }
}

// The largest file the scanner can hold, parsed where a buffer of its size
// cannot be had: it fails as out of memory, not as too big or unread.
TEST(ParseWholeFile, ABufferThatCannotBeHadIsOutOfMemory) {
  VANTOR_SKIP_UNDER_SANITIZER();
  for (const format_t &format : formats) {
    SCOPED_TRACE(format.name);
    expect_under_memory_limit(256u << 20, [&format] {
      message_recorder_t recorder;
      scripted_file_t file("a");
      file.stat_size = format.max_bytes;
      EXPECT_FALSE(format.parse_file(format.root, format.path, &file));
      EXPECT_EQ(file.reads, 0u);
      EXPECT_EQ(recorder.texts(), std::vector<std::string>{
                                      message(format, "Not enough memory to parse the file '{}': size 2147483645.")});
    });
  }
}

TEST(ParseWholeFileDeathTest, AMissingFileIsACallerBug) {
  for (const format_t &format : formats) {
    std::string name = format.name;
    EXPECT_DEATH(
        {
          message_system_startup();
          console_handler_startup();
          format.parse_file(format.root, format.path, nullptr);
        },
        "tools/conv/scrivel/" + name + "/" + name + "_parse\\(.+\\): .*" + name + "_parse_file.*: no file to parse")
        << name;
  }
}

}  // namespace
}  // namespace vantor::test
