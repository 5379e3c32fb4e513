/*
 * Checks that state_bytes and parse_state round-trip a sample state_t field by field with no note,
 * and that parse_state refuses every proper prefix of the written bytes with a note, refuses every
 * one-byte change, and names "another version" when a " 3 " is replaced.
 */
#include "tools/content_build/build/state.h"

#include <gtest/gtest.h>

namespace {

state_t sample_state() {
  // The settings string is built with an explicit length of 14, so its embedded NUL bytes are kept
  // and must survive the round trip.
  return {"1 2 3 4 5 ab", std::string("tool\0base\0root", 14), "@cache\t1 2 3 4\n@dep\tracy\n", "files-1-2"};
}

TEST(state, reads_back_what_it_wrote) {
  state_t read;
  std::string note;
  ASSERT_TRUE(parse_state(state_bytes(sample_state()), read, note));
  EXPECT_EQ(read.tool, sample_state().tool);
  EXPECT_EQ(read.settings, sample_state().settings);
  EXPECT_EQ(read.outputs, sample_state().outputs);
  EXPECT_EQ(read.files, sample_state().files);
  EXPECT_EQ(note, "");
}

// A kill may leave any prefix of the file: each is refused with a note.
TEST(state, every_cut_is_refused_with_a_note) {
  std::string data = state_bytes(sample_state());
  for (size_t cut = 0; cut < data.size(); ++cut) {
    state_t read;
    std::string note;
    // cut runs from 0 to size - 1, so the empty input and every proper prefix are tried, but never
    // the whole bytes.
    EXPECT_FALSE(parse_state(data.substr(0, cut), read, note)) << cut;
    EXPECT_FALSE(note.empty()) << cut;
  }
}

TEST(state, a_changed_byte_or_another_version_is_refused) {
  std::string data = state_bytes(sample_state());
  for (size_t at = 0; at < data.size(); ++at) {
    std::string changed = data;
    changed[at] = char(changed[at] ^ 0x20);
    state_t read;
    std::string note;
    EXPECT_FALSE(parse_state(changed, read, note)) << at;
  }
  std::string other = data;
  other.replace(other.find(" 3 "), 3, " 9 ");
  state_t read;
  std::string note;
  EXPECT_FALSE(parse_state(other, read, note));
  EXPECT_NE(note.find("another version"), std::string::npos);
}

}  // namespace
