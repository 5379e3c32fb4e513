/*
 * Checks incremental edits and the store's limits. A table of edits on small texts is checked
 * against the expected text and against a line index built afresh from that text. A single
 * sequence of opens, edits, a close and a forget then runs on a store of 8 bytes per document and
 * 12 in all.
 */
#include "tools/lsp/document_store.h"

#include <gtest/gtest.h>

namespace vantor {
namespace {

TEST(DocumentStoreTest, IncrementalEditsReplaceTheirRange) {
  struct edit_case_t {
    const char *before;
    text_position_t start, end;
    const char *text;
    const char *after;
  };
  // Positions are {line, character}. In the first case, {0,1} is after "a" and {1,1} is after "c",
  // so "b\nc" becomes "X". In the emoji case the characters are UTF-16 units and the 4-byte
  // character counts as two, so {0,2}-{0,3} covers only "z". The last case removes "\r\nb".
  const edit_case_t cases[] = {
      {"ab\ncd", {0, 1}, {1, 1}, "X", "aXd"},
      {"ab\ncd", {1, 2}, {1, 2}, "\nef", "ab\ncd\nef"},
      {"ab\ncd", {0, 0}, {9, 0}, "", ""},
      {"ab\ncd", {1, 1}, {0, 1}, "-", "a-d"},  // a reversed range is the same range
      {"\xf0\x9f\x98\x80z", {0, 2}, {0, 3}, "y", "\xf0\x9f\x98\x80y"},
      {"a\nb\nc\nd", {1, 0}, {3, 0}, "x\ny\nz\n", "a\nx\ny\nz\nd"},
      {"a\r\nb\r\nc", {0, 1}, {1, 1}, "", "a\r\nc"},
  };
  for (const edit_case_t &c : cases) {
    // A fresh store for each case, so no case's bytes count against another's.
    document_store_t store(1024, 4096);
    document_t &document = store.open("file:///a.zox", text_format_zox, 1, c.before);
    store.edit(document, {false, c.start, c.end, c.text}, position_encoding_t::utf16);
    EXPECT_EQ(document.text, c.after) << c.before << " + " << c.text;
    // The line starts kept through the edit are those of the new text.
    line_index_t fresh(document.text);
    ASSERT_EQ(document.lines.line_count(), fresh.line_count()) << c.before << " + " << c.text;
    // Every line start must match the rebuilt index, not just the line count.
    for (uint32_t line = 0; line < fresh.line_count(); ++line)
      EXPECT_EQ(document.lines.byte_offset(document.text, {line, 0}, position_encoding_t::utf8),
                fresh.byte_offset(document.text, {line, 0}, position_encoding_t::utf8))
          << c.before << " + " << c.text << " line " << line;
  }
}

// A text over the limit is not kept; an edit cannot bring it back, a whole
// text within the limit does.
TEST(DocumentStoreTest, LimitsRefuseTextsUntilAWholeOneFits) {
  document_store_t store(8, 12);
  document_t &a = store.open("a", text_format_zox, 1, "123456789");
  // 9 bytes is over the 8-byte limit: no text is kept and the size is recorded.
  EXPECT_EQ(a.refused_bytes, 9u);
  EXPECT_TRUE(a.text.empty());
  store.edit(a, {false, {0, 0}, {0, 0}, "x"}, position_encoding_t::utf16);
  // The dropped edit leaves the recorded size as it was.
  EXPECT_EQ(a.refused_bytes, 9u);
  store.edit(a, {true, {}, {}, "12345678"}, position_encoding_t::utf16);
  EXPECT_EQ(a.refused_bytes, 0u);

  // Together the open texts stay within 12 bytes.
  document_t &b = store.open("b", text_format_mat, 1, "12345");
  // a now holds 8 of the 12 bytes, and 5 > 12 - 8, so b is refused.
  EXPECT_EQ(b.refused_bytes, 5u);
  store.close("a");
  store.edit(*store.find("b"), {true, {}, {}, "12345"}, position_encoding_t::utf16);
  EXPECT_EQ(store.find("b")->refused_bytes, 0u);
  // 5 + 8 = 13 bytes is over the 8-byte per-document limit.
  store.edit(*store.find("b"), {false, {0, 5}, {0, 5}, "12345678"}, position_encoding_t::utf16);
  EXPECT_EQ(store.find("b")->refused_bytes, 13u);

  document_t &c = store.open("c", text_format_zox, 1, "ab");
  store.forget(c);
  EXPECT_TRUE(c.unknown);
  // An edit of an unknown document is dropped, so the text stays empty until the whole text that
  // follows.
  store.edit(c, {false, {0, 0}, {0, 0}, "x"}, position_encoding_t::utf16);
  EXPECT_TRUE(c.text.empty());
  store.edit(c, {true, {}, {}, "xy"}, position_encoding_t::utf16);
  EXPECT_FALSE(c.unknown);
  EXPECT_EQ(c.text, "xy");
}

}  // namespace
}  // namespace vantor
