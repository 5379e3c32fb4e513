#pragma once

#include <cstdint>

#include "vcore/collections/strings/string.h"

namespace vantor {

// Outcome of a traced step, shown as the "result" argument.
using trace_result_t = uint8_t;
constexpr trace_result_t trace_result_none = 0;  // no "result" argument
constexpr trace_result_t trace_result_ok = 1;
constexpr trace_result_t trace_result_failed = 2;

// One complete event ("ph":"X") of the Chrome trace-event format. Times are
// microseconds; `category` points at static text.
struct trace_event_t {
  string_dyn_t name;
  const char *category = "";
  uint64_t start = 0;
  uint64_t duration = 0;
  uint32_t pid = 0;
  uint32_t tid = 0;
  uint64_t size = 0;
  bool has_size = false;
  trace_result_t result = trace_result_none;
};

// Appends `text` as a JSON string, quotes included: quotes, backslashes and
// control bytes are escaped, and bytes that are not UTF-8 become U+FFFD so
// that any path gives valid JSON.
bool append_json_string(string &out, const char *text);

// Appends the event as one JSON object (no separator after it).
bool append_trace_event(string &out, const trace_event_t &event);

// Appends the metadata events that name the process and the thread.
bool append_trace_names(string &out, const char *process_name, uint32_t pid, uint32_t tid);

}  // namespace vantor
