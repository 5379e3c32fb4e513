/*
 * Writes trace events as Chrome trace-event JSON text into a string. append_json_string quotes and
 * escapes any byte string, and append_trace_event and append_trace_names build the complete and
 * metadata event objects around it. Each append's success is and-ed into one flag, so a failed
 * allocation anywhere makes the call answer false while the rest is still tried.
 */
#include "vcore/profiler/trace_event.h"

#include <cinttypes>

#include "vcore/unicode/utf.h"

namespace vantor {

bool append_json_string(string &out, const char *text) {
  bool ok = out.append("\"");
  const auto *p = reinterpret_cast<const unsigned char *>(text);
  while (*p != 0) {
    // Copy the longest run that needs no escape in one go.
    const unsigned char *run = p;
    while (true) {
      if (*p >= 0x80) {
        decoded_t decoded = decode_utf8(p);
        if (decoded.code_point == invalid_code_point) break;
        p += decoded.length;
      } else if (*p >= 0x20 && *p != '"' && *p != '\\') {
        ++p;
      } else {
        break;
      }
    }
    // Assigning at the current length appends the run.
    if (p != run) ok &= out.assign_range(out.length, {reinterpret_cast<const char *>(run), 0, uint32_t(p - run)});
    unsigned char byte = *p;
    if (byte == 0) break;
    if (byte == '"') {
      ok &= out.append("\\\"");
    } else if (byte == '\\') {
      ok &= out.append("\\\\");
    } else if (byte < 0x20) {
      ok &= out.append_format("\\u%04x", unsigned(byte));
    } else {
      ok &= out.append("\\ufffd");
    }
    ++p;
  }
  ok &= out.append("\"");
  return ok;
}

bool append_trace_event(string &out, const trace_event_t &event) {
  bool ok = out.append("{\"name\":");
  ok &= append_json_string(out, event.name.c_str());
  ok &= out.append(",\"cat\":");
  ok &= append_json_string(out, event.category);
  ok &= out.append_format(",\"ph\":\"X\",\"ts\":%" PRIu64 ",\"dur\":%" PRIu64 ",\"pid\":%u,\"tid\":%u,\"args\":{",
                          event.start, event.duration, event.pid, event.tid);
  // This gives a comma between size and result only when both are written.
  const char *separator = "";
  if (event.has_size) {
    ok &= out.append_format("\"size\":%" PRIu64, event.size);
    separator = ",";
  }
  if (event.result != trace_result_none)
    ok &= out.append_format("%s\"result\":\"%s\"", separator, event.result == trace_result_ok ? "ok" : "failed");
  ok &= out.append("}}");
  return ok;
}

bool append_trace_names(string &out, const char *process_name, uint32_t pid, uint32_t tid) {
  bool ok =
      out.append_format("{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":%u,\"tid\":%u,\"args\":{\"name\":", pid, tid);
  ok &= append_json_string(out, process_name);
  ok &= out.append_format(
      "}},\n{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":%u,\"tid\":%u,\"args\":{\"name\":\"main\"}}", pid, tid);
  return ok;
}

}  // namespace vantor
