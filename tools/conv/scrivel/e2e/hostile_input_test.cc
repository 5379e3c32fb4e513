// What a hostile build feeds the real binary: paths that climb out of the
// trees, names of buffer files, options out of the command-line module's
// reach, closed standard streams and paths that are not UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/conv/scrivel/e2e/staged_tool.h"
#include "vcore/profiler/testing/json_test_parser.h"

namespace vantor::test {
namespace {

const std::string error = "*** ERROR *** : ";

std::string refused_climb(const std::string &path) {
  return error + path + ": Refused: a \"..\" component could lead out of the content root's trees.\r\n";
}

struct run_case_t {
  const char *what;
  std::vector<std::string> arguments;
  int exit_code;
  std::string err;
  std::vector<std::string> converted;  // cache files that must exist afterwards
};

// Paths with ".." are refused before anything is opened: neither the source
// outside the tree is read nor anything written outside the trees.
TEST(HostileInput, PathsThatClimbOutOfTheTreesAreRefused) {
  const run_case_t cases[] = {
      {"climbing file", {"-root", "R", "../keep.txt", "ok.txt"}, 1, refused_climb("../keep.txt"), {"ok.txt"}},
      {"deep climb", {"-root", "R", "../../x/keep.txt"}, 1, refused_climb("../../x/keep.txt"), {}},
      {"climb in the middle", {"-root", "R", "sub/../ok.txt"}, 1, refused_climb("sub/../ok.txt"), {}},
      {"climb at the end", {"-root", "R", "sub/.."}, 1, refused_climb("sub/.."), {}},
      // A name that ends in dots is checked by each system's names test, as
      // Windows refuses it.
      {"dots that are names", {"-root", "R", "sub/..x", "sub/x..y"}, 0, "", {"sub/..x", "sub/x..y"}},
      {"root out of B/rsrc", {"-root", "R/../..", "ok.txt"}, 1, error + "failed to determine root directory\r\n", {}},
      {"root out by a back step",
       {"-root", "..\\R", "ok.txt"},
       1,
       error + "failed to determine root directory\r\n",
       {}},
  };
  for (const run_case_t &c : cases) {
    SCOPED_TRACE(c.what);
    staged_tool_t tool;
    tool.write("keep.txt", "keep\r\n");
    tool.write("R/ok.txt", "ok\r\n");
    tool.write("R/sub/..x", "a");
    tool.write("R/sub/x..y", "b");
    auto result = tool.run(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.err, c.err);
    for (const std::string &file : c.converted) EXPECT_TRUE(tool.exists("rsrc/R/@cache/" + file)) << file;
    EXPECT_EQ(tool.read("keep.txt"), "keep\r\n");
    EXPECT_FALSE(tool.exists("rsrc/R/keep.txt"));
    EXPECT_FALSE(tool.exists("rsrc/keep.txt"));
  }
}

TEST(HostileInput, RootThatStepsDownAndBackStaysUsable) {
  staged_tool_t tool;
  tool.write("R/ok.txt", "ok\r\n");
  tool.make_folder("sub");
  tool.make_folder("rsrc/sub");
  auto result = tool.run({"-root", "sub/../R", "ok.txt"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(tool.read("rsrc/R/@cache/ok.txt"), "ok\n");
}

// A source named like a buffer file would have its outputs taken for a
// leftover buffer of another file and deleted; a folder named like one would
// stand where that file's buffer must go.
TEST(HostileInput, NamesOfBufferFilesAreRefused) {
  staged_tool_t tool;
  tool.write("R/a.txt", "a\r\n");
  tool.write("R/a.txt.atomic", "b\r\n");
  tool.write("R/m/a.txt", "c\r\n");
  tool.write("R/m/a.txt.atomic/b.txt", "d\r\n");
  tool.write("R/m/x.atomicity/b.txt", "e\r\n");
  auto result = tool.run({"-root", "R", "a.txt.atomic", "m/a.txt.atomic/b.txt", "a.txt", "m/x.atomicity/b.txt"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err,
            error + "a.txt.atomic: Refused: names ending in \".atomic\" are kept for the files being written.\r\n" +
                error +
                "m/a.txt.atomic/b.txt: Refused: names ending in \".atomic\" are kept for the files being "
                "written.\r\n");
  EXPECT_EQ(tool.read("rsrc/R/@cache/a.txt"), "a\n");
  EXPECT_EQ(tool.read("rsrc/R/@cache/m/x.atomicity/b.txt"), "e\n");
  EXPECT_FALSE(tool.exists("rsrc/R/@cache/a.txt.atomic"));
  EXPECT_FALSE(tool.exists("rsrc/R/@dep/a.txt.atomic"));
  EXPECT_FALSE(tool.exists("rsrc/R/@cache/m/a.txt.atomic"));
  EXPECT_EQ(tool.run({"-root", "R", "m/a.txt"}).exit_code, 0);
  EXPECT_EQ(tool.read("rsrc/R/@cache/m/a.txt"), "c\n");
}

// Every target that fits 255 bytes is written, though its buffer file's path
// is longer.
TEST(HostileInput, TargetsOfUpTo255BytesAreWritten) {
  staged_tool_t tool;
  const std::string cache_prefix = tool.base() + "/rsrc/R/@cache/";
  for (size_t total : {size_t(249), size_t(255)}) {
    std::string name(total - cache_prefix.size(), 'n');
    tool.write("R/" + name, "x\r\n");
    auto result = tool.run({"-root", "R", name});
    EXPECT_EQ(result.exit_code, 0) << total << ": " << result.err;
    EXPECT_EQ(tool.read("rsrc/R/@cache/" + name), "x\n") << total;
    EXPECT_EQ(tool.read("rsrc/R/@dep/" + name), "version:1\r\n" + name + "\r\n") << total;
  }
}

// The command-line module reads options among the first 128 arguments and
// 2048 bytes only; an option further on is a usage error, not a file list
// converted without the check it asked for.
TEST(HostileInput, OptionsBeyondTheCommandLineModuleAreUsageErrors) {
  std::vector<std::string> many_files;
  for (int i = 0; i < 130; ++i) many_files.push_back("f" + std::to_string(i) + ".txt");
  std::vector<std::string> late_format = {"-root", "R"};
  late_format.insert(late_format.end(), many_files.begin(), many_files.end());
  late_format.insert(late_format.end(), {"-format", "zox"});
  std::vector<std::string> late_by_bytes = {"-root",  "R", std::string(1000, 'l'), std::string(1000, 'm'), "f0.txt",
                                            "-trace", "on"};
  std::vector<std::string> early_options = {"-root", "R", "-x", "value"};
  early_options.insert(early_options.end(), many_files.begin(), many_files.end());

  struct option_case_t {
    const char *what;
    std::vector<std::string> arguments;
    int exit_code;
    std::string err;
  } cases[] = {
      {"-format after the 128th argument", late_format, 1,
       error + "scrivel: option -format (argument 133) lies beyond the first 128 arguments or 2048 bytes of the "
               "command line, where options are read; put options first\r\n"},
      {"-trace past 2048 bytes", late_by_bytes, 1,
       error + "scrivel: option -trace (argument 6) lies beyond the first 128 arguments or 2048 bytes of the "
               "command line, where options are read; put options first\r\n"},
      {"options first, many files", early_options, 0, ""},
  };
  for (const option_case_t &c : cases) {
    SCOPED_TRACE(c.what);
    staged_tool_t tool;
    for (const std::string &file : many_files) tool.write("R/" + file, "x\r\n");
    auto result = tool.run(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(tool.exists("rsrc/R/@cache/f0.txt"), c.exit_code == 0);
    EXPECT_EQ(tool.exists("rsrc/R/@cache/f129.txt"), c.exit_code == 0);
  }
}

// Started with standard error closed, the tool must not hand descriptor 2 to
// the trace file and then write its errors into it.
TEST(HostileInput, ClosedStandardErrorKeepsMessagesOutOfTheTraceFile) {
  staged_tool_t tool;
  tool.write("R/a.txt", "a\r\n");
  tool.make_folder("work");
  launch_t launch;
  launch.binary = tool.binary();
  launch.arguments = {"-root", "R", "missing.txt", "a.txt", "-trace", "on"};
  launch.working_folder = tool.path("work");
  launch.without_input_and_error = true;
  EXPECT_EQ(finish_process(start_process(launch)), 1);
  std::string trace = tool.read("work/scrivel_trace.json");
  EXPECT_EQ(trace.find("Unable to open file"), std::string::npos);
  vantor::test::json_value_t value;
  EXPECT_TRUE(vantor::test::parse_json(trace, value)) << trace.substr(0, 200);
  EXPECT_EQ(tool.read("rsrc/R/@cache/a.txt"), "a\n");
}

// A path that is not UTF-8 cannot reach the system; the conversion says why.
TEST(HostileInput, PathsThatAreNotUtf8AreReportedByTheConversion) {
  if (!launch_carries_any_bytes) GTEST_SKIP() << "a UTF-16 command line cannot carry bytes that are not UTF-8";
  staged_tool_t tool;
  tool.make_folder("R");
  auto result = tool.run({"-root", "R", "bad\xff.txt"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, error + "Encountered invalid code point.\r\n" + error + "bad\xff.txt: Unable to open file\r\n");
}

}  // namespace
}  // namespace vantor::test
