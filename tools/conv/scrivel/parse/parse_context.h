#pragma once

#include <cstdint>

#include "tools/conv/scrivel/parse/scan_marks.h"
#include "vcore/collections/strings/string.h"

namespace vantor {

// State shared by the scanner and the grammar of one parse: who the file is
// (for messages), where the scanner is, what the grammar last saw, and whether
// anything went wrong. Lives on the caller's stack for one parse entry call.
class parse_context_t final {
 public:
  parse_context_t(const char *root_text, const char *path_text);
  parse_context_t(const parse_context_t &) = delete;
  parse_context_t &operator=(const parse_context_t &) = delete;

  uint32_t max_component_length = 12;
  uint32_t max_components = 10;
  uint32_t line = 1;
  int32_t attribute_line = -1;
  // No line has an error yet.
  static constexpr uint32_t no_error_line = 0xFFFFFFFFu;
  uint32_t last_error_line = no_error_line;
  string_dyn_t path;
  string_dyn_t root;
  bool messages_enabled = true;
  bool had_error = false;
  string_fixed_t<256> unit_type;
  string_fixed_t<256> attribute;
  // Told what the scanner reads, when set.
  scan_marks_t *marks = nullptr;
};

// Reports a problem on the context's current line, at most once per line.
void report_error(parse_context_t &context, const char *format, ...) VANTOR_PRINTF(2, 3);
// Reports a problem on the given line, without the once-per-line limit.
void report_error_at(parse_context_t &context, uint32_t line, const char *format, ...) VANTOR_PRINTF(3, 4);

}  // namespace vantor
