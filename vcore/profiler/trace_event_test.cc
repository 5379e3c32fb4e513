/*
 * Checks the JSON writers against the strict test parser. Each escape case states the exact text
 * append_json_string must write and what a parser reads back. Every single byte between letters
 * must still give valid JSON, events must carry only the arguments they have, and the metadata
 * events must name the process and the main thread.
 */
#include "vcore/profiler/trace_event.h"

#include <gtest/gtest.h>

#include <string>

#include "vcore/profiler/testing/json_test_parser.h"

namespace vantor::test {
namespace {

struct escape_case_t {
  const char *what;
  std::string raw;
  std::string json;     // what append_json_string writes
  std::string decoded;  // what a JSON parser reads back
};

TEST(TraceEvent, StringsAreEscapedIntoValidJson) {
  // Each bad byte becomes its own U+FFFD: the overlong case gives two and the surrogate case gives
  // three.
  const escape_case_t cases[] = {
      {"plain path", "data/units/a.zox", "\"data/units/a.zox\"", "data/units/a.zox"},
      {"empty", "", "\"\"", ""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\"", "a\"b\\c"},
      {"control bytes", "a\nb\tc\x01\x1f", "\"a\\u000ab\\u0009c\\u0001\\u001f\"", "a\nb\tc\x01\x1f"},
      {"DEL and slash pass", "\x7f/", "\"\x7f/\"", "\x7f/"},
      {"UTF-8 kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"lone high byte",
       "a\xff"
       "b",
       "\"a\\ufffdb\"",
       "a\xef\xbf\xbd"
       "b"},
      {"cut sequence at the end", "a\xc3", "\"a\\ufffd\"", "a\xef\xbf\xbd"},
      {"overlong slash", "\xc0\xaf", "\"\\ufffd\\ufffd\"", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"surrogate half", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\"", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const escape_case_t &c : cases) {
    string_dyn_t out;
    ASSERT_TRUE(append_json_string(out, c.raw.c_str())) << c.what;
    EXPECT_EQ(std::string(out.c_str()), c.json) << c.what;
    json_value_t value;
    // Beyond the exact text, the strict parser must accept the output and read back the decoded
    // form.
    ASSERT_TRUE(parse_json(out.c_str(), value)) << c.what;
    EXPECT_EQ(value.text, c.decoded) << c.what;
  }
}

TEST(TraceEvent, EveryByteInAPathGivesValidJson) {
  // Each byte value alone and between letters, so runs and escapes meet.
  for (int b = 1; b < 256; ++b) {
    // Byte 0 is left out since it would end the string; the letters on both sides make a copied
    // run meet the escape.
    char raw[4] = {'x', char(b), 'y', 0};
    string_dyn_t out;
    ASSERT_TRUE(append_json_string(out, raw));
    json_value_t value;
    EXPECT_TRUE(parse_json(out.c_str(), value)) << "byte " << b << ": " << out.c_str();
  }
}

struct event_case_t {
  const char *what;
  bool has_size;
  uint64_t size;
  trace_result_t result;
  const char *args;  // the "args" object as written
};

TEST(TraceEvent, CompleteEventCarriesItsArguments) {
  // The largest uint64_t size checks that all twenty digits are written.
  const event_case_t cases[] = {
      {"no arguments", false, 0, trace_result_none, "{}"},
      {"size only", true, 18446744073709551615ull, trace_result_none, "{\"size\":18446744073709551615}"},
      {"result only", false, 0, trace_result_failed, "{\"result\":\"failed\"}"},
      {"both", true, 0, trace_result_ok, "{\"size\":0,\"result\":\"ok\"}"},
  };
  for (const event_case_t &c : cases) {
    trace_event_t event;
    event.name.assign("units/\"odd\".zox");
    event.category = "file";
    event.start = 1700000000123456ull;
    event.duration = 42;
    event.pid = 77;
    event.tid = 78;
    event.has_size = c.has_size;
    event.size = c.size;
    event.result = c.result;
    string_dyn_t out;
    ASSERT_TRUE(append_trace_event(out, event));
    std::string text = out.c_str();
    // The raw text is checked too, since the parsed map would hide the order of size and result
    // and the separator between them.
    EXPECT_NE(text.find(std::string("\"args\":") + c.args + "}"), std::string::npos) << c.what << ": " << text;
    json_value_t value;
    ASSERT_TRUE(parse_json(text, value)) << c.what << ": " << text;
    ASSERT_EQ(value.kind, json_value_t::object_kind);
    EXPECT_EQ(value.find("name")->text, "units/\"odd\".zox");
    EXPECT_EQ(value.find("cat")->text, "file");
    EXPECT_EQ(value.find("ph")->text, "X");
    // The value is below 2^53, so the double compares exactly.
    EXPECT_EQ(value.find("ts")->number, 1700000000123456.0);
    EXPECT_EQ(value.find("dur")->number, 42.0);
    EXPECT_EQ(value.find("pid")->number, 77.0);
    EXPECT_EQ(value.find("tid")->number, 78.0);
    EXPECT_EQ(value.find("args")->kind, json_value_t::object_kind);
  }
}

TEST(TraceEvent, NamesOfProcessAndThreadAreMetadataEvents) {
  string_dyn_t out;
  // append_trace_names writes two comma-separated objects, not a whole document, so the brackets
  // turn it into a parsable array.
  out.append("[");
  ASSERT_TRUE(append_trace_names(out, "PROCESS", 5, 6));
  out.append("]");
  json_value_t value;
  ASSERT_TRUE(parse_json(out.c_str(), value)) << out.c_str();
  // Exactly the two metadata objects, the process first.
  ASSERT_EQ(value.items.size(), 2u);
  EXPECT_EQ(value.items[0].find("name")->text, "process_name");
  EXPECT_EQ(value.items[0].find("ph")->text, "M");
  EXPECT_EQ(value.items[0].find("args")->find("name")->text, "PROCESS");
  EXPECT_EQ(value.items[1].find("name")->text, "thread_name");
  // The thread id passed in is the one written on the thread_name event.
  EXPECT_EQ(value.items[1].find("tid")->number, 6.0);
}

}  // namespace
}  // namespace vantor::test
