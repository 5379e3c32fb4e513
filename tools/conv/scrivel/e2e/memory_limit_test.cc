// The staged binary under an address-space limit, as on a memory-capped build
// agent: a source too big for the limit fails with the messages of its step,
// and the next file is still converted.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tools/conv/scrivel/e2e/staged_tool.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SCRIVEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SCRIVEL_SANITIZED 1
#endif
#endif

namespace vantor::test {
namespace {

constexpr unsigned long mib = 1024 * 1024;
constexpr unsigned long big_source_bytes = 64 * mib;

// Runs the staged binary with its address space limited to `limit` bytes.
// The helpers go unused in sanitizer builds, which skip the test.
[[maybe_unused]] run_result_t run_limited(const staged_tool_t &tool, const std::vector<std::string> &arguments,
                                          unsigned long limit) {
  launch_t launch;
  launch.binary = tool.binary();
  launch.arguments = arguments;
  launch.working_folder = tool.base();
  launch.out_file = tool.path(".limited-stdout");
  launch.err_file = tool.path(".limited-stderr");
  launch.address_space_limit = limit;
  run_result_t result;
  result.exit_code = finish_process(start_process(launch));
  result.out = tool.read(".limited-stdout");
  result.err = tool.read(".limited-stderr");
  return result;
}

// The least address space, to 1 MiB, in which the tool starts and converts a
// tiny file; 0 when even 512 MiB is not enough. Measured rather than assumed,
// since it differs between builds and C libraries.
[[maybe_unused]] unsigned long least_working_limit(const staged_tool_t &tool) {
  tool.write("R/probe.txt", "p\r\n");
  auto works = [&](unsigned long limit) {
    return run_limited(tool, {"-root", "R", "probe.txt"}, limit).exit_code == 0;
  };
  unsigned long low = 1, high = 512;  // in MiB: fails at low, works at high
  if (!works(high * mib)) return 0;
  while (high - low > 1) {
    unsigned long middle = (low + high) / 2;
    (works(middle * mib) ? high : low) = middle;
  }
  return high * mib;
}

// Names in the cache and dependency trees that belong to `file`: the target,
// the record, or a buffer file left behind.
[[maybe_unused]] std::vector<std::string> outputs_of(const staged_tool_t &tool, const std::string &file) {
  std::vector<std::string> found;
  for (const char *tree : {"rsrc/R/@cache", "rsrc/R/@dep"}) {
    std::error_code ignored;
    for (auto &entry : std::filesystem::directory_iterator(tool.path(tree), ignored))
      if (entry.path().filename().string().find(file) != std::string::npos) found.push_back(entry.path().string());
  }
  return found;
}

struct limit_case_t {
  const char *name;
  // Above the least working limit: room for the copy in memory but not for
  // a second one (filter), or not even for the copy.
  unsigned long headroom;
  // The whole standard error, as a regular expression; block offsets and byte
  // positions depend on where memory ran out.
  const char *err;
};

TEST(MemoryLimit, BigSourceFailsWithItsStepAndTheNextFileIsConverted) {
#ifdef SCRIVEL_SANITIZED
  GTEST_SKIP() << "sanitizer shadow memory does not fit under an address-space limit";
#else
  if (!launch_can_limit_address_space) GTEST_SKIP() << "no address-space limit for a child here";
  staged_tool_t tool;
  tool.make_folder("R");
  unsigned long least = least_working_limit(tool);
  if (least == 0 || least > 256 * mib) GTEST_SKIP() << "the tool needs more than 256 MiB to start here";

  // No carriage returns, so the filtered copy is as big as the source.
  tool.write("R/big.bin", std::string(big_source_bytes, 'x'));
  tool.write("R/small.txt", std::string("a\r\nb\r\n", 6));

  const limit_case_t cases[] = {
      {"copy into memory", 32 * mib,
       "\\*\\*\\* ERROR \\*\\*\\* : \\[fs_copy\\] error writing block: <MEMFILE><UNKNOWNFS><mem-file> @ .+ "
       "\\(chunk size 4096\\)\r\n"
       "\\*\\*\\* ERROR \\*\\*\\* : \\[fs_copy\\] failed to copy files!\r\n"
       "\\*\\*\\* ERROR \\*\\*\\* : big\\.bin: Unable to copy file to memfile\\.\r\n"},
      {"filter into the target memory file", big_source_bytes + 32 * mib,
       "\\*\\*\\* ERROR \\*\\*\\* : <MEMFILE><UNKNOWNFS><mem-file>: Failed to write at position .+\\.\r\n"
       "\\*\\*\\* ERROR \\*\\*\\* : big\\.bin: Failed to process resource data\\.\r\n"},
  };
  for (const limit_case_t &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(tool.path("rsrc"));
    run_result_t result = run_limited(tool, {"-root", "R", "big.bin", "small.txt"}, least + c.headroom);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(std::regex_match(result.err, std::regex(c.err))) << result.err;
    EXPECT_EQ(tool.read("rsrc/R/@cache/small.txt"), "a\nb\n");
    EXPECT_EQ(tool.read("rsrc/R/@dep/small.txt"), "version:1\r\nsmall.txt\r\n");
    EXPECT_EQ(outputs_of(tool, "big.bin"), std::vector<std::string>{});
  }

  // With room for both copies the same file goes through: the failures above
  // came from the limit, not from the file.
  run_result_t roomy = run_limited(tool, {"-root", "R", "big.bin"}, least + 2 * big_source_bytes + 64 * mib);
  EXPECT_EQ(roomy.exit_code, 0) << roomy.err;
  EXPECT_EQ(std::filesystem::file_size(tool.path("rsrc/R/@cache/big.bin")), big_source_bytes);
#endif
}

}  // namespace
}  // namespace vantor::test
