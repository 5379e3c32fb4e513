#pragma once

#include <cstdint>

#include "vcore/collections/strings/string.h"

namespace vantor {

// Value of -format.
using text_format_t = uint32_t;
constexpr text_format_t text_format_none = 0;
constexpr text_format_t text_format_zox = 1;
constexpr text_format_t text_format_mat = 2;

// What the options of a run ask for.
enum class options_answer_t { convert, version, usage_error };

struct tool_options_t {
  path_string_t root;  // the -root value with "/" separators
  text_format_t format = text_format_none;
};

// Every rule of the command line, in the order the tool applies them, read
// through the command-line module (which must be initialised). A usage error
// has posted its one message; `convert` fills `options`.
options_answer_t read_options(int argc, const char *const *argv, tool_options_t &options);

// "-trace" is read by the process start-up, not by the tool body.
bool trace_requested();

}  // namespace vantor
