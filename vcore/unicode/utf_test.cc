/*
 * Checks the UTF conversions against tables of inputs and against the messages they must report.
 * The UtfTest fixture installs a message recorder before each test, then drops it and shuts the
 * message system down. Functions that report nothing are tested with plain TEST. Loops clear
 * recorder->entries before each case, so every case's reports are counted on their own.
 */
#include "vcore/unicode/utf.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vcore/log/testing/message_recorder.h"

namespace vantor::test {
namespace {

class UtfTest : public ::testing::Test {
 protected:
  void SetUp() override { recorder = std::make_unique<test::message_recorder_t>(); }
  void TearDown() override {
    recorder.reset();
    message_system_shutdown();
  }
  std::unique_ptr<test::message_recorder_t> recorder;
};

// One utf16_to_utf8 case: the units, the max_units passed, the expected text and result, and the
// single message expected, if any.
struct to8_case_t {
  std::vector<uint16_t> units;
  uint32_t max;
  const char *text;
  bool ok;
  const char *report;  // null: none
};

TEST_F(UtfTest, Utf16ToUtf8) {
  // The second case passes max 1, so the leading surrogate sits in the last allowed slot. The
  // sixth stops at max 1 before 0x0042, the fifth stops at its zero unit well before max 8, and
  // with max 0 no unit is read.
  const to8_case_t cases[] = {
      {{0xD83D, 0xDE00}, 2, "\xF0\x9F\x98\x80", true, nullptr},
      {{0xD83D, 0xDE00}, 1, "", false, "Input ends with leading surrogate."},
      {{0xDC00, 0x0041}, 2, "A", false, "Standalone tailing surrogate found."},
      {{0xD800, 0x0041}, 2, "A", false, "Leading surrogate without trailing one found."},
      {{0x0041, 0x00E9, 0x20AC, 0}, 8, "A\xC3\xA9\xE2\x82\xAC", true, nullptr},
      {{0x0041, 0x0042}, 1, "A", true, nullptr},
      {{0x0041}, 0, "", true, nullptr},
  };
  for (const auto &c : cases) {
    recorder->entries.clear();
    string_dyn_t out;
    EXPECT_EQ(utf16_to_utf8(out, c.units.data(), c.max), c.ok) << c.text;
    EXPECT_STREQ(out.c_str(), c.text);
    if (c.report) {
      // ASSERT keeps entries[0] from being read when the count is wrong.
      ASSERT_EQ(recorder->entries.size(), 1u);
      EXPECT_EQ(recorder->entries[0].text, c.report);
    } else {
      EXPECT_TRUE(recorder->entries.empty());
    }
  }
}

TEST_F(UtfTest, Utf8ToUtf16KeepsWhatIsValid) {
  array_dyn_t<uint16_t> out;
  // The literal is split so that \xFF does not take the following b as another hex digit.
  EXPECT_FALSE(utf8_to_utf16(out, "a\xFF"
                                  "b"));
  // The bad byte is dropped, leaving a, b and the terminating zero unit, yet the result is false.
  ASSERT_EQ(out.count, 3u);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 'b');
  EXPECT_EQ(out[2], 0);
  ASSERT_EQ(recorder->entries.size(), 1u);
  EXPECT_EQ(recorder->entries[0].text, "Encountered invalid code point.");

  // out is reused; utf8_to_utf16 resets its count, so units from the call above do not remain.
  EXPECT_TRUE(utf8_to_utf16(out, "\xF0\x9F\x98\x80"));
  ASSERT_EQ(out.count, 3u);
  EXPECT_EQ(out[0], 0xD83D);
  EXPECT_EQ(out[1], 0xDE00);

  EXPECT_TRUE(utf8_to_utf16(out, ""));
  ASSERT_EQ(out.count, 1u);
  EXPECT_EQ(out[0], 0);
}

// A path check must say what the conversion for the system would say.
TEST_F(UtfTest, Utf8CheckReportsAsTheConversionDoes) {
  // Covers an empty text, a clean path, one bad byte, a run whose bytes are each reported in turn
  // by the byte-by-byte skip, and a four-byte form.
  const char *texts[] = {"", "plain/path.txt",
                         ("a\xFF"
                          "b"),
                         "\xC0\x80\xED\xA0\x80x", "\xF0\x9F\x98\x80"};
  for (const char *text : texts) {
    recorder->entries.clear();
    array_dyn_t<uint16_t> units;
    bool converted = utf8_to_utf16(units, text);
    // Copied before clearing, so the check's reports can be compared with these one by one, in
    // order.
    auto converted_reports = recorder->entries;
    recorder->entries.clear();
    EXPECT_EQ(utf8_check(text), converted) << text;
    ASSERT_EQ(recorder->entries.size(), converted_reports.size()) << text;
    for (size_t i = 0; i < converted_reports.size(); ++i)
      EXPECT_EQ(recorder->entries[i].text, converted_reports[i].text);
  }
}

TEST(Utf8Decode, MalformedSequences) {
  // Each input trips a different check in decode_utf8; the truncated ones fail because their NUL
  // is not a continuation byte.
  const char *malformed[] = {"\xED\xA0\x80",
                             "\xC0\x80",
                             "\xC1\xBF",
                             "\xE0\x80\x80",
                             "\xF0\x80\x80\x80",
                             "\xF4\x90\x80\x80",
                             "\xF5\x80\x80\x80",
                             "\x80",
                             "\xC3",
                             "\xE2\x82",
                             "\xFF"};
  for (const char *m : malformed)
    EXPECT_EQ(decode_utf8(reinterpret_cast<const unsigned char *>(m)).code_point, invalid_code_point) << m;
  // The largest value decode_utf8 accepts: lead 0xF4 with a second byte just below 0x90.
  auto d = decode_utf8(reinterpret_cast<const unsigned char *>("\xF4\x8F\xBF\xBF"));
  EXPECT_EQ(d.code_point, 0x10FFFFu);
  EXPECT_EQ(d.length, 4u);
}

TEST(Utf8Length, CountsCodePointsNotBytes) {
  EXPECT_TRUE(utf8_length_at_most(3, "abc"));
  EXPECT_FALSE(utf8_length_at_most(3, "abcd"));
  // Nine bytes but three code points, so a limit of 3 holds.
  EXPECT_TRUE(utf8_length_at_most(3, "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"));
  EXPECT_TRUE(utf8_length_at_most(0, ""));
  // Malformed input fails whatever the limit.
  EXPECT_FALSE(utf8_length_at_most(10, "a\xFF"));
}

TEST(AppendCodePoint, EncodingsAndLimits) {
  string_dyn_t s;
  EXPECT_TRUE(append_code_point(s, 0));
  EXPECT_EQ(s.length, 0u);
  EXPECT_TRUE(append_code_point(s, 0x41));
  EXPECT_TRUE(append_code_point(s, 0x7FF));
  EXPECT_TRUE(append_code_point(s, 0xFFFF));
  // 0x1FFFFF is the top of the four-byte range that append_code_point writes, beyond what
  // decode_utf8 accepts; 0x200000 is refused and leaves s as it was.
  EXPECT_TRUE(append_code_point(s, 0x1FFFFF));
  EXPECT_FALSE(append_code_point(s, 0x200000));
  EXPECT_STREQ(s.c_str(), "A\xDF\xBF\xEF\xBF\xBF\xF7\xBF\xBF\xBF");
  string_fixed_t<3> small;
  EXPECT_TRUE(append_code_point(small, 'a'));
  EXPECT_FALSE(append_code_point(small, 0xE9));  // would need 2 bytes + NUL after "a"
  EXPECT_STREQ(small.c_str(), "a");
}

}  // namespace
}  // namespace vantor::test
