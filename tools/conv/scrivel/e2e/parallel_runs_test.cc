// Real processes at once on the same files, as the jobs of a parallel build
// run them. Bounded: a few seconds each.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/conv/scrivel/e2e/staged_tool.h"
#include "vcore/profiler/testing/json_test_parser.h"

namespace vantor::test {
namespace {

std::string without_cr(const std::string &text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// Large enough that a copy written in several blocks can be caught half done.
std::string source_text(char letter, size_t lines) {
  std::string text;
  for (size_t i = 0; i < lines; ++i) text += std::string(60, letter) + " " + std::to_string(i) + "\r\n";
  return text;
}

// Replaces the source in one rename, so that every run reads one whole version.
void replace_source(const staged_tool_t &tool, const std::string &relative, const std::string &text) {
  tool.write(relative + ".next", text);
  std::error_code error;
  std::filesystem::rename(utf8_path(tool.path(relative + ".next")), utf8_path(tool.path(relative)), error);
  ASSERT_FALSE(error) << error.message();
}

// Names under `folder` (recursively) that end in ".atomic".
void find_buffers(const std::string &folder, std::vector<std::string> &found) {
  std::error_code error;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(utf8_path(folder), error))
    if (entry.path().extension() == ".atomic") found.push_back(entry.path().generic_string());
}

// Several runs convert one file at once while its source changes between
// rounds and a reader polls the cache file. A second writer is refused with
// the target message; the cache file is always the old or the whole new copy;
// the record survives and reads valid; no buffer file is left.
TEST(ParallelRuns, OneWriterPerFileAndReadersSeeOldOrWholeNew) {
  staged_tool_t tool;
  const std::string a = source_text('a', 3000), b = source_text('b', 2000);
  const std::set<std::string> whole = {without_cr(a), without_cr(b)};
  replace_source(tool, "R/big.txt", a);
  const std::string cache = tool.path("rsrc/R/@cache/big.txt");

  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, bad_reads{0}, refused_opens{0};
  std::atomic<size_t> bad_size{0};  // the size of the last bad read
  std::thread reader([&] {
    while (!done) {
      // Only before the first run is there no cache file: it is replaced by
      // renames, never removed, so an empty read of an existing file is bad.
      if (!exists(cache)) continue;
      {
        errno = 0;
        std::ifstream in(utf8_path(cache), std::ios::binary);
        if (in.is_open()) {
          std::string seen{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
          ++reads;
          if (whole.count(seen) == 0) {
            ++bad_reads;
            bad_size = seen.size();
          }
        } else if (errno == ENOENT) {
          ++bad_reads;  // gone between renames
        } else {
          // Windows refuses a reader that does not share delete while the
          // file is renamed over (the rename opens it for delete).
          ++refused_opens;
        }
      }
    }
  });

  // SCRIVEL_STRESS_ROUNDS makes a longer run by hand; CI keeps it short.
  const char *asked = std::getenv("SCRIVEL_STRESS_ROUNDS");
  const int rounds = asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : 12, processes = 4;
  int refused = 0;
  for (int round = 0; round < rounds; ++round) {
    replace_source(tool, "R/big.txt", round % 2 == 0 ? a : b);
    std::vector<int> pids;
    for (int p = 0; p < processes; ++p) {
      std::string err = tool.path("err" + std::to_string(p));
      pids.push_back(tool.start({"-root", "R", "big.txt"}, "", "", err));
    }
    int succeeded = 0;
    for (int p = 0; p < processes; ++p) {
      int code = staged_tool_t::finish(pids[p]);
      std::string err = tool.read("err" + std::to_string(p));
      if (code == 0) {
        ++succeeded;
        EXPECT_EQ(err, "");
      } else {
        ++refused;
        EXPECT_EQ(code, 1);
        EXPECT_EQ(err, "*** ERROR *** : big.txt: Failed to create target file.\r\n");
      }
    }
    // Someone always holds the lock, and the holder finishes.
    EXPECT_GE(succeeded, 1) << "round " << round;
  }
  done = true;
  reader.join();

  EXPECT_EQ(bad_reads.load(), 0) << "of " << reads.load() << " reads, the last of " << bad_size.load() << " bytes";
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(tool.read("rsrc/R/@dep/big.txt"), "version:1\r\nbig.txt\r\n");
  EXPECT_EQ(tool.read("rsrc/R/@cache/big.txt"), without_cr(b));
  std::vector<std::string> buffers;
  find_buffers(tool.path("rsrc"), buffers);
  EXPECT_TRUE(buffers.empty()) << buffers.front();
  std::printf("[ stress   ] %d rounds x %d processes: %d refused, %d reads (%d opens refused), all old or whole new\n",
              rounds, processes, refused, reads.load(), refused_opens.load());
}

// What ninja -j does with -trace: every run's events land in one valid array,
// and no run warns.
TEST(ParallelRuns, TracesOfParallelRunsAllLandInOneArray) {
  staged_tool_t tool;
  const int processes = 8;
  for (int p = 0; p < processes; ++p) tool.write("R/f" + std::to_string(p) + ".txt", source_text('x', 50));
  tool.make_folder("work");
  std::vector<int> pids;
  for (int p = 0; p < processes; ++p)
    pids.push_back(tool.start({"-root", "R", "f" + std::to_string(p) + ".txt", "-trace", "on"}, tool.path("work"), "",
                              tool.path("err" + std::to_string(p))));
  for (int p = 0; p < processes; ++p) {
    EXPECT_EQ(staged_tool_t::finish(pids[p]), 0);
    EXPECT_EQ(tool.read("err" + std::to_string(p)), "");
  }
  json_value_t trace;
  ASSERT_TRUE(vantor::test::parse_json(tool.read("work/scrivel_trace.json"), trace));
  ASSERT_EQ(trace.kind, json_value_t::array_kind);
  std::set<std::string> files;
  for (const json_value_t &item : trace.items) {
    const json_value_t *category = item.find("cat");
    const json_value_t *name = item.find("name");
    if (category != nullptr && name != nullptr && category->text == "file") files.insert(name->text);
  }
  EXPECT_EQ(files.size(), size_t(processes));
}

}  // namespace
}  // namespace vantor::test
