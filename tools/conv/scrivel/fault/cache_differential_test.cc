// The cache file written without -format is the source without its carriage
// returns, byte for byte what `tr -d '\r'` makes of it. Seeded random files of
// up to several MiB: every byte value, CR LF pairs, lone CRs, CRs in runs and a
// CR as the very last byte, run through the real binary in one run.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tools/conv/scrivel/e2e/staged_tool.h"

namespace vantor::test {
namespace {

struct source_t {
  std::string name;
  std::string bytes;
};

std::string random_bytes(std::mt19937 &random, size_t size, unsigned cr_percent) {
  std::uniform_int_distribution<int> byte(0, 255), percent(0, 99);
  std::string out(size, '\0');
  for (char &c : out) c = char(percent(random) < int(cr_percent) ? 13 : byte(random));
  return out;
}

std::vector<source_t> sources() {
  std::mt19937 random(20261212);
  std::string every_value;
  for (int i = 0; i < 256; ++i) every_value.push_back(char(i));
  std::string crlf_text;
  while (crlf_text.size() < 300000) crlf_text += "a line of text\r\n";
  return {
      {"empty.bin", ""},
      {"lone_cr.bin", "\r"},
      {"crs_only.bin", std::string(5000, '\r')},
      {"every_value.bin", every_value + every_value},
      {"ends_in_cr.bin", random_bytes(random, 4097, 5) + "\r"},
      {"block_edge.bin", random_bytes(random, 4096, 1)},
      {"crlf_text.txt", crlf_text},
      {"dense_cr.bin", random_bytes(random, 70000, 50) + "\r"},
      {"sub/dir/sparse_cr.bin", random_bytes(random, 1 << 20, 0)},
      {"large.bin", random_bytes(random, (3 << 20) + 17, 3) + "\r\r"},
  };
}

TEST(CacheDifferentialTest, CacheFileIsWhatTrMakesOfTheSource) {
  staged_tool_t tool;
  std::vector<source_t> files = sources();
  std::vector<std::string> arguments = {"-root", "R"};
  for (const source_t &f : files) {
    tool.write("R/" + f.name, f.bytes);
    arguments.push_back(f.name);
  }
  run_result_t run = tool.run(arguments);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");

  for (const source_t &f : files) {
    tool.make_folder("peer/" + f.name.substr(0, f.name.rfind('/') + 1));
    std::string command = "tr -d '\\r' < '" + tool.path("R/" + f.name) + "' > '" + tool.path("peer/" + f.name) + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::string expected = tool.read("peer/" + f.name);
    std::string cached = tool.read("rsrc/R/@cache/" + f.name);
    EXPECT_EQ(cached.size(), expected.size()) << f.name;
    EXPECT_TRUE(cached == expected) << f.name;
    EXPECT_EQ(tool.read("rsrc/R/@dep/" + f.name), "version:1\r\n" + f.name + "\r\n");
  }
}

}  // namespace
}  // namespace vantor::test
