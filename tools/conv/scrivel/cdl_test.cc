/*
 * Unit tests for the command-line module. Each test attaches a zeroed state record, feeds it word
 * lists, and checks option selection, the report on an unmatched cdl_argc, and both copy limits.
 * SetUp attaches the record before any call is made. TearDown drops the recorder, shuts the
 * message system down and puts cdl_state back.
 */
#include "tools/conv/scrivel/cdl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vcore/log/testing/message_recorder.h"

namespace vantor::test {
namespace {

class CdlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Attaching first makes cdl_init write into state, which the tests then read directly.
    cdl_attach(&state);
    recorder = std::make_unique<message_recorder_t>();
  }
  void TearDown() override {
    recorder.reset();
    message_system_shutdown();
    cdl_attach(&cdl_state);
  }
  bool init(std::vector<std::string> words) {
    args = std::move(words);
    pointers.clear();
    for (auto &w : args) pointers.push_back(w.c_str());
    return cdl_init(int(pointers.size()), pointers.data());
  }
  cdl_state_t state{};
  std::unique_ptr<message_recorder_t> recorder;
  std::vector<std::string> args;
  std::vector<const char *> pointers;
};

// argc counts the option with its values, and is 0 when nothing is selected.
struct param_case_t {
  std::vector<std::string> line;
  const char *name;
  int32_t index;
  uint32_t argc;
  const char *first_value;  // null: none
};

// The name must match exactly, so "--root" and "-Root" miss. With "-root" given twice, the first
// one wins and its values stop at the second, which gives argc 2.
TEST_F(CdlTest, ParamSelectsValuesUpToTheNextOption) {
  const param_case_t cases[] = {
      {{"p", "-root", "data", "a.txt"}, "-root", 1, 3, "data"},
      {{"p", "-root"}, "-root", 1, 1, nullptr},
      {{"p", "-root", "-format", "zox"}, "-root", 1, 1, nullptr},
      {{"p", "-root", "+x"}, "-root", 1, 1, nullptr},
      {{"p", "a", "-format", "zox", "+b"}, "-format", 2, 2, "zox"},
      {{"p", "-V"}, "-V", 1, 1, nullptr},
      {{"p", "--root", "x"}, "-root", -1, 0, nullptr},
      {{"p", "-Root", "x"}, "-root", -1, 0, nullptr},
      {{"-root", "x"}, "-root", -1, 0, nullptr},  // index 0 is the program name
      {{"p", "-root", "a", "-root", "b"}, "-root", 1, 2, "a"},
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(init(c.line));
    EXPECT_EQ(cdl_param(c.name), c.index) << c.line[1];
    EXPECT_EQ(cdl_argc(), c.argc) << c.line[1];
    const char *value = cdl_argv(1);
    if (c.first_value) {
      ASSERT_NE(value, nullptr);
      EXPECT_STREQ(value, c.first_value);
    } else {
      EXPECT_EQ(value, nullptr);
    }
  }
  // Every case calls cdl_param before cdl_argc, so nothing is reported.
  EXPECT_TRUE(recorder->entries.empty());
}

TEST_F(CdlTest, ArgcWithoutParamReportsAndGoesOn) {
  ASSERT_TRUE(init({"p", "a", "b"}));
  // Without cdl_param the whole line stays selected: 3 counts the program name. cdl_argc and
  // cdl_argv each report once, which gives the two entries.
  EXPECT_EQ(cdl_argc(), 3u);
  EXPECT_STREQ(cdl_argv(1), "a");
  ASSERT_EQ(recorder->entries.size(), 2u);
  EXPECT_EQ(recorder->entries[0].text, "[cdl] A call to cdl_argc() without matching cdl_param().");
  EXPECT_EQ(recorder->entries[0].level, msg_level_error);
}

TEST_F(CdlTest, KeepsAtMost128Arguments) {
  std::vector<std::string> line{"p"};
  for (int i = 0; i < 140; ++i) line.push_back("f");
  // Position 130 is beyond the 128 kept copies, so "-format" is not found.
  line[130] = "-format";
  line[131] = "zox";
  EXPECT_FALSE(init(line));
  EXPECT_EQ(state.argc, 128u);
  EXPECT_EQ(cdl_param("-format"), -1);
}

TEST_F(CdlTest, CopiesMustFitIn2048Bytes) {
  // 2047 bytes of text and its NUL fill the area exactly.
  ASSERT_TRUE(init({std::string(2045, 'p'), "x"}));
  EXPECT_EQ(state.argc, 2u);
  // 2046 + 3 is 2049, over 2048, so copying stops after the first argument and "z" is dropped too.
  // With range_end at 1, cdl_param returns -1 at once.
  EXPECT_FALSE(init({std::string(2045, 'p'), "xy", "z"}));
  EXPECT_EQ(state.argc, 1u);
  EXPECT_EQ(state.range_end, 1u);
  EXPECT_EQ(cdl_param("xy"), -1);
}

}  // namespace
}  // namespace vantor::test
