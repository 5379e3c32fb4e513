/*
 * Formats a parse error with the file's root, path and line, plus the unit type and attribute the
 * grammar last set, and posts it as an error message. Both entry points mark the context as failed
 * even when messages are off; only report_error limits itself to one message per line.
 */
#include "tools/conv/scrivel/parse/parse_context.h"

#include <cstdarg>

#include "vcore/log/message.h"

namespace vantor {

namespace {

// had_error is set before messages_enabled is checked, so a silenced parse still fails.
void post_report(parse_context_t &context, uint32_t line, const char *format, va_list args) {
  context.had_error = true;
  if (!context.messages_enabled) return;

  string_dyn_t text;
  text.vformat(0, format, args);

  string_dyn_t suffix;
  // The suffix names whichever of unit type and attribute is set; with neither, it still prints an
  // empty attribute.
  if (context.unit_type.empty())
    suffix.format(" (attribute: %s)", context.attribute.c_str());
  else if (!context.attribute.empty())
    suffix.format(" (unit type: %s, attribute %s)", context.unit_type.c_str(), context.attribute.c_str());
  else
    suffix.format(" (unit type: %s)", context.unit_type.c_str());

  msg_error("[%s] %s(%u): %s%s", context.root.c_str(), context.path.c_str(), line, text.c_str(), suffix.c_str());
}

}  // namespace

parse_context_t::parse_context_t(const char *root_text, const char *path_text) : path(path_text), root(root_text) {}

void report_error(parse_context_t &context, const char *format, ...) {
  // The first problem on a line is the one worth reading; the rest follow from it.
  if (context.line == context.last_error_line) return;
  va_list args;
  va_start(args, format);
  post_report(context, context.line, format, args);
  va_end(args);
  context.last_error_line = context.line;
}

void report_error_at(parse_context_t &context, uint32_t line, const char *format, ...) {
  va_list args;
  va_start(args, format);
  post_report(context, line, format, args);
  va_end(args);
}

}  // namespace vantor
