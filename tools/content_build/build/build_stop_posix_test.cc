// The watcher's quiet build asked to stop before it writes: with nothing to
// convert it ends and saves the state as ever; with a file to convert or an
// output to remove it stops there, having written nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tools/content_build/build/build.h"
#include "tools/content_build/build/files.h"
#include "tools/content_build/build/message.h"
#include "tools/content_build/build/outputs.h"
#include "tools/content_build/build/settings.h"
#include "tools/content_build/build/state.h"

namespace {

// A stand-in for the tool: copies each file to its cache path and writes a
// record beside, each by a rename, as scrivel does.
const char fake_tool[] = R"sh(#!/bin/sh
base=$(cd "$(dirname "$0")/../.." && pwd)
root=$2; shift 2
[ "$1" = -format ] && shift 2
for f; do
  for tree in @cache @dep; do
    out="$base/rsrc/$root/$tree/$f"
    mkdir -p "$(dirname "$out")" && cp "$base/$root/$f" "$out.atomic" && mv "$out.atomic" "$out"
  done
done
)sh";

void put(const std::string &path, const std::string &data) { std::ofstream(path, std::ios::binary) << data; }

class quiet_build_stop_t : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/scrivel-build-stop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    ASSERT_TRUE(make_folders(base_ + "/bin/x") && make_folders(base_ + "/content/units"));
    put(base_ + "/bin/x/scrivel", fake_tool);
    chmod((base_ + "/bin/x/scrivel").c_str(), 0755);
    put(base_ + "/content/units/a.txt", "a\r\n");
    put(base_ + "/content/b.txt", "b\r\n");
    ASSERT_TRUE(make_settings(base_ + "/bin/x/scrivel", "content", {}, settings_));
    message_set_shown_root(settings_.source());
  }
  void TearDown() override { std::system(("rm -rf '" + base_ + "'").c_str()); }

  // A quiet build that is asked to stop: `asked` counts the asks.
  int stopped_build(bool &saved) {
    build_options_t options;
    options.quiet = true;
    options.before_writing = [this] {
      ++asked_;
      return false;
    };
    return build(settings_, options, &saved);
  }

  std::string base_;
  settings_t settings_;
  int asked_ = 0;
};

TEST_F(quiet_build_stop_t, stops_before_the_first_conversion_and_writes_nothing) {
  bool saved = true;
  EXPECT_EQ(stopped_build(saved), 2);
  EXPECT_EQ(asked_, 1);
  EXPECT_FALSE(saved);
  EXPECT_FALSE(exists_quietly(settings_.cache()));
  state_t state;
  std::string note;
  EXPECT_FALSE(load_state(settings_.build_folder(), state, note));
}

TEST_F(quiet_build_stop_t, ends_and_saves_the_state_when_nothing_is_to_be_written) {
  bool saved = false;
  ASSERT_EQ(build(settings_, build_options_t(), &saved), 0);
  std::string before = output_identity(settings_, "units/a.txt");
  EXPECT_EQ(stopped_build(saved), 0);
  EXPECT_EQ(asked_, 0);
  EXPECT_TRUE(saved);
  EXPECT_EQ(output_identity(settings_, "units/a.txt"), before);
}

TEST_F(quiet_build_stop_t, stops_before_a_changed_file_or_a_removal_and_keeps_every_output) {
  bool saved = false;
  ASSERT_EQ(build(settings_, build_options_t(), &saved), 0);
  std::string kept = output_identity(settings_, "b.txt");
  put(base_ + "/content/units/a.txt", "changed\r\n");
  unlink((base_ + "/content/b.txt").c_str());
  std::string changed = output_identity(settings_, "units/a.txt");
  EXPECT_EQ(stopped_build(saved), 2);
  EXPECT_EQ(asked_, 1);
  EXPECT_FALSE(saved);
  EXPECT_EQ(output_identity(settings_, "units/a.txt"), changed);
  EXPECT_EQ(output_identity(settings_, "b.txt"), kept);
}

}  // namespace
