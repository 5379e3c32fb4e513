// The whole pipeline through the real binary: content root R under base B.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/conv/scrivel/e2e/staged_tool.h"

namespace vantor::test {
namespace {

// Runs the staged binary end to end with content root R and checks that each file argument is
// copied to rsrc/R/@cache without carriage returns and recorded in rsrc/R/@dep as "version:1",
// CRLF, the argument, CRLF. PipelineTest creates R before each test and builds the argument list
// as -root R, then the options, then the files. The tests cover formats, parse and write failures,
// missing sources, argument parsing and the exit code. Failure cases check that no new target or
// record appears and that earlier ones stay unchanged.
std::string cache(const std::string &p) { return "rsrc/R/@cache/" + p; }
std::string dep(const std::string &p) { return "rsrc/R/@dep/" + p; }
std::string dep_text(const std::string &p) { return "version:1\r\n" + p + "\r\n"; }
std::string error(const std::string &text) { return "*** ERROR *** : " + text + "\r\n"; }

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override { tool.make_folder("R"); }
  // Options always go before the files here; a test that needs an option among the files, or a
  // file-size cap, calls tool.run itself.
  run_result_t run(std::vector<std::string> files, std::vector<std::string> options = {}) {
    std::vector<std::string> arguments{"-root", "R"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), files.begin(), files.end());
    return tool.run(arguments);
  }
  staged_tool_t tool;
};

TEST_F(PipelineTest, RemovesEveryCarriageReturnAndRecordsTheSource) {
  // The explicit length keeps exactly five bytes; the trailing '\r' has no '\n' after it and is
  // still dropped, so "a\r\nb\r" becomes "a\nb".
  tool.write("R/a.txt", std::string("a\r\nb\r", 5));
  auto result = run({"a.txt"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out + result.err, "");
  EXPECT_EQ(tool.read(cache("a.txt")), "a\nb");
  EXPECT_EQ(tool.read(dep("a.txt")), dep_text("a.txt"));
}

TEST_F(PipelineTest, EveryByteValueButCarriageReturnPasses) {
  std::string all;
  // All 256 values, '\0' and '\r' included, written twice: 512 bytes in, and the expected 510 out
  // are the same bytes without the two carriage returns.
  for (int i = 0; i < 256; ++i) all += char(i);
  tool.write("R/bytes.bin", all + all);
  EXPECT_EQ(run({"bytes.bin"}).exit_code, 0);
  std::string expected;
  for (char c : all + all)
    if (c != '\r') expected += c;
  EXPECT_EQ(tool.read(cache("bytes.bin")), expected);
}

TEST_F(PipelineTest, EmptySourceGivesEmptyTargetAndARecord) {
  tool.write("R/empty.txt", "");
  EXPECT_EQ(run({"empty.txt"}).exit_code, 0);
  // Checked apart from the read, so the target must exist and not merely read as empty.
  EXPECT_TRUE(tool.exists(cache("empty.txt")));
  EXPECT_EQ(tool.read(cache("empty.txt")), "");
  EXPECT_EQ(tool.read(dep("empty.txt")), dep_text("empty.txt"));
}

TEST_F(PipelineTest, WithoutFormatNothingIsParsed) {
  // The text is not a valid unit, but without -format it is passed through and only loses its
  // carriage return.
  tool.write("R/bad.zox", "ZoxNunit {\r\n  this is not : a unit");
  auto result = run({"bad.zox"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(tool.read(cache("bad.zox")), "ZoxNunit {\n  this is not : a unit");
}

TEST_F(PipelineTest, ParseFailureCreatesAndChangesNothing) {
  tool.write("R/new.zox", "ZoxNunit {\n a : b {\n");
  // A new file whose unit is never closed: exit 1, an error naming the root and file with a
  // position in parentheses, then the summary, and neither cache nor record is created.
  auto result = run({"new.zox"}, {"-format", "zox"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("*** ERROR *** : [R] new.zox("), std::string::npos) << result.err;
  EXPECT_TRUE(result.err.ends_with(error("new.zox: Failed to parse resource data successfully."))) << result.err;
  EXPECT_FALSE(tool.exists(cache("new.zox")));
  EXPECT_FALSE(tool.exists(dep("new.zox")));

  tool.write(cache("old.mat"), "previous");
  tool.write(dep("old.mat"), dep_text("old.mat"));
  tool.write("R/old.mat", "material: \"m\" {\n  diffuse {1, 2, 3}\n}\n");
  result = run({"old.mat"}, {"-format", "mat"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, error("[R] old.mat(2): Missing ':' (attribute: diffuse)") +
                            error("old.mat: Failed to parse resource data successfully."));
  EXPECT_EQ(tool.read(cache("old.mat")), "previous");
  EXPECT_EQ(tool.read(dep("old.mat")), dep_text("old.mat"));
}

TEST_F(PipelineTest, ValidFilesOfBothFormatsPass) {
  // Both sources are valid; with a format the mat output is still the source minus its carriage
  // returns.
  tool.write("R/u.zox", "ZoxNunit\r\n{\r\n  foo : bar.baz\r\n  {\r\n    a: 1\r\n    q: (1; 0, 0, 0)\r\n  }\r\n}\r\n");
  tool.write("R/m.mat", "material: \"m\" {\r\n  diffuse: {1, 0.5, 0}\r\n  texture[0]: \"t/x.dds\"\r\n}\r\n");
  EXPECT_EQ(run({"u.zox"}, {"-format", "zox"}).exit_code, 0);
  EXPECT_EQ(run({"m.mat"}, {"-format", "mat"}).exit_code, 0);
  EXPECT_EQ(tool.read(cache("m.mat")), "material: \"m\" {\n  diffuse: {1, 0.5, 0}\n  texture[0]: \"t/x.dds\"\n}\n");
}

TEST_F(PipelineTest, MissingSourceIsReportedAndWritesNothing) {
  auto result = run({"missing.txt"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, error("missing.txt: Unable to open file"));
  EXPECT_FALSE(tool.exists(cache("missing.txt")));
  EXPECT_FALSE(tool.exists(dep("missing.txt")));
}

TEST_F(PipelineTest, NestedPathsCreateTheirFolders) {
  tool.write("R/sub/dir/a.txt", "x\r\n");
  EXPECT_EQ(run({"sub/dir/a.txt"}).exit_code, 0);
  EXPECT_EQ(tool.read(cache("sub/dir/a.txt")), "x\n");
  EXPECT_EQ(tool.read(dep("sub/dir/a.txt")), dep_text("sub/dir/a.txt"));
}

TEST_F(PipelineTest, ExistingTargetAndRecordAreReplaced) {
  // The old target is longer than the new one and the old record lists other sources, so any
  // leftover bytes or lines would show; no .atomic buffer may remain.
  tool.write(cache("a.txt"), "a much longer previous target");
  tool.write(dep("a.txt"), "version:0\r\nold.txt\r\nother.txt\r\n");
  tool.write("R/a.txt", "new");
  EXPECT_EQ(run({"a.txt"}).exit_code, 0);
  EXPECT_EQ(tool.read(cache("a.txt")), "new");
  EXPECT_EQ(tool.read(dep("a.txt")), dep_text("a.txt"));
  EXPECT_FALSE(tool.exists(cache("a.txt.atomic")));
}

TEST_F(PipelineTest, UnwritableDependencyFolderStillSucceedsSilently) {
  // A file sits where the dependency folder "sub" must go, so the record cannot be written; the
  // run still exits 0, prints nothing and writes the cache target.
  tool.write(dep("sub"), "a file where a folder should be");
  tool.write("R/sub/a.txt", "x");
  auto result = run({"sub/a.txt"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(tool.read(cache("sub/a.txt")), "x");
}

TEST_F(PipelineTest, FailedWriteBackKeepsThePreviousTargetAndRecord) {
  // The run below caps the child's files at 10000 bytes, under the 20000-byte source, so writing
  // its buffer fails; the previous target and record stay, the buffer is removed, and the 2-byte
  // small.txt still converts.
  if (!launch_can_limit_file_size) GTEST_SKIP() << "this system cannot cap a child's file sizes to fail a write";
  tool.write(cache("big.txt"), "previous target");
  tool.write(dep("big.txt"), dep_text("big.txt"));
  tool.write("R/big.txt", std::string(20000, 'z'));
  tool.write("R/small.txt", "ok");
  auto result = tool.run({"-root", "R", "big.txt", "small.txt"}, "", 10000);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("[fs_copy] error writing block: <atomic><"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(error("big.txt: Failed to write back the filtered data from the target memory file.")),
            std::string::npos)
      << result.err;
  EXPECT_EQ(tool.read(cache("big.txt")), "previous target");
  EXPECT_EQ(tool.read(dep("big.txt")), dep_text("big.txt"));
  EXPECT_FALSE(tool.exists(cache("big.txt.atomic")));
  EXPECT_EQ(tool.read(cache("small.txt")), "ok");  // the next file goes on normally
}

TEST_F(PipelineTest, TargetThatCannotBeCreated) {
  // A folder named a.txt.atomic takes the buffer's name, so the target cannot be created and no
  // record is written.
  tool.make_folder(cache("a.txt.atomic"));
  tool.write("R/a.txt", "x");
  auto result = run({"a.txt"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, error("a.txt: Failed to create target file."));
  EXPECT_FALSE(tool.exists(dep("a.txt")));
}

TEST_F(PipelineTest, ArgumentListRules) {
  // "-x" is unknown yet still takes the next argument as its value, so b.txt is skipped; a leading
  // '+' does not make an option.
  for (const char *f : {"a.txt", "b.txt", "c.txt", "+a.txt"}) tool.write(std::string("R/") + f, f);
  auto result = tool.run({"-root", "R", "a.txt", "-x", "b.txt", "c.txt", "+a.txt"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(tool.exists(cache("a.txt")));
  EXPECT_FALSE(tool.exists(cache("b.txt")));  // taken as the value of -x
  EXPECT_TRUE(tool.exists(cache("c.txt")));
  EXPECT_TRUE(tool.exists(cache("+a.txt")));

  staged_tool_t other;
  other.make_folder("R");
  for (const char *f : {"a.txt", "b.txt"}) other.write(std::string("R/") + f, f);
  // -trace takes a.txt as its value though it names a file, so only b.txt is converted.
  result = other.run({"-root", "R", "-trace", "a.txt", "b.txt"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_FALSE(other.exists(cache("a.txt")));  // taken as the value of -trace
  EXPECT_TRUE(other.exists(cache("b.txt")));
}

TEST_F(PipelineTest, ExitCodeCountsFailuresAndIsCappedAt255) {
  tool.write("R/a.txt", "a");
  // One success and two missing files give exit code 2, the count of failures; 300 failures give
  // 255, and every file is still tried, as the last error names missing299.
  EXPECT_EQ(run({"a.txt", "nope1", "nope2"}).exit_code, 2);
  std::vector<std::string> missing;
  for (int i = 0; i < 300; ++i) missing.push_back("missing" + std::to_string(i));
  auto result = run(missing);
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_TRUE(result.err.ends_with(error("missing299: Unable to open file")));
}

TEST_F(PipelineTest, FileLoopSeesArgumentsBeyondTheFirst128) {
  std::vector<std::string> files;
  // 140 arguments, more than 128; the last one, f139, must still be converted.
  for (int i = 0; i < 140; ++i) {
    files.push_back("f" + std::to_string(i));
    tool.write("R/" + files.back(), "x");
  }
  EXPECT_EQ(run(files).exit_code, 0);
  EXPECT_TRUE(tool.exists(cache("f139")));
}

TEST_F(PipelineTest, TreePathsTooLongForTheSystemCreateNothing) {
  // B/R fits in 255 bytes, B/rsrc/R/@cache does not: nothing may be written
  // into a cut-off folder name.
  std::string root(250 - tool.base().size(), 'r');
  tool.make_folder(root);
  tool.write(root + "/a", "x");
  auto result = tool.run({"-root", root, "a"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, error("a: Failed to create target file."));
  EXPECT_FALSE(tool.exists("rsrc"));
}

}  // namespace
}  // namespace vantor::test
