// A reader of another program holding an output while the tool converts: on
// Windows an open file cannot be replaced, so the tool waits for it a while
// and then fails the file, leaving the old output whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tools/conv/scrivel/e2e/staged_tool.h"
#include "vcore/unicode/utf.h"

namespace vantor::test {
namespace {

const std::string old_record = "version:0\r\na.txt\r\n";
const std::string old_cache = "old\n";

// Holds a file open for reading with the given share mode until destroyed.
class held_file_t {
 public:
  held_file_t(const std::string &path, DWORD share) {
    array_dyn_t<uint16_t> name;
    if (utf8_to_utf16(name, path.c_str()))
      handle_ = CreateFileW(reinterpret_cast<const wchar_t *>(name.data), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~held_file_t() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  held_file_t(const held_file_t &) = delete;
  held_file_t &operator=(const held_file_t &) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

TEST(HeldOutputs, AnOutputThatCannotBeReplacedFailsTheFileAndStaysWhole) {
  constexpr DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // The C runtime's readers share read and write only.
  constexpr DWORD no_delete = FILE_SHARE_READ | FILE_SHARE_WRITE;
  const std::string rename_failed = "*** ERROR *** : [sysfs_atomic_file_t] Cannot rename buffer file.\r\n";
  struct case_t {
    const char *held;  // under rsrc/R
    DWORD share;
    std::string err;
    const char *cache;  // the cache file after the run
  } cases[] = {
      {"@dep/a.txt", all, rename_failed + "*** ERROR *** : a.txt: Failed to write the dependency file.\r\n", "x\n"},
      {"@dep/a.txt", no_delete, rename_failed + "*** ERROR *** : a.txt: Failed to write the dependency file.\r\n",
       "x\n"},
      {"@cache/a.txt", all,
       rename_failed + "*** ERROR *** : a.txt: Failed to write back the filtered data from the target memory file.\r\n",
       "old\n"},
  };
  for (const case_t &c : cases) {
    SCOPED_TRACE(std::string(c.held) + (c.share == all ? ", shared delete" : ", not sharing delete"));
    staged_tool_t staged;
    staged.write("R/a.txt", "x\r\n");
    staged.write("rsrc/R/@cache/a.txt", old_cache);
    staged.write("rsrc/R/@dep/a.txt", old_record);
    run_result_t result;
    {
      held_file_t reader(staged.path(std::string("rsrc/R/") + c.held), c.share);
      ASSERT_TRUE(reader.held());
      result = staged.run({"-root", "R", "a.txt"});
    }
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(staged.read("rsrc/R/@cache/a.txt"), c.cache);
    EXPECT_TRUE(staged.exists("rsrc/R/@dep/a.txt"));
    EXPECT_EQ(staged.read("rsrc/R/@dep/a.txt"), old_record);
    EXPECT_FALSE(staged.exists("rsrc/R/@cache/a.txt.atomic"));
    EXPECT_FALSE(staged.exists("rsrc/R/@dep/a.txt.atomic"));
    // Once the reader is gone the next run replaces both.
    result = staged.run({"-root", "R", "a.txt"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(staged.read("rsrc/R/@dep/a.txt"), "version:1\r\na.txt\r\n");
  }
}

}  // namespace
}  // namespace vantor::test
