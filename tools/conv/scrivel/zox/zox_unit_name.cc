/*
 * Checks unit names against the context's component limits, only reporting through report_error
 * and never rejecting a name. for_each_component splits a name at points and skips empty pieces,
 * so "a..b" has two components. Each check compares piece lengths with max_component_length;
 * zox_check_components also strips surrounding quotes and counts pieces against max_components.
 */
#include "tools/conv/scrivel/zox/zox_unit_name.h"

#include <cstring>

namespace vantor {

namespace {

void report_long_component(parse_context_t &context) {
  report_error(context, "Token component longer than %u characters", context.max_component_length);
}

// Walks the non-empty pieces of `text` between points; a false answer from
// `visit` stops the walk.
template <typename visit_t>
void for_each_component(const char *text, visit_t visit) {
  const char *at = text;
  while (*at != 0) {
    const char *end = std::strchr(at, '.');
    if (end == nullptr) end = at + std::strlen(at);
    // Empty pieces from leading, doubled or trailing points are never visited.
    if (end != at && !visit(static_cast<size_t>(end - at))) return;
    at = *end == '.' ? end + 1 : end;
  }
}

}  // namespace

void zox_check_component_length(parse_context_t &context, const char *text) {
  if (std::strlen(text) > context.max_component_length) report_long_component(context);
}

void zox_check_components(parse_context_t &context, const char *text) {
  string_fixed_t<257> name(text);
  // One leading and one trailing quote are stripped, so "\"a.b\"" is checked as a.b.
  if (name.length != 0 && name.data[0] == '"') name.remove_prefix("\"");
  if (name.ends_with("\"")) name.assign(0, name.data, 0, name.length - 1);
  uint32_t count = 0;
  for_each_component(name.c_str(), [&](size_t length) {
    // Reports once, at the first component past the limit, and stops: with a limit of 3, "a.b.c.d"
    // reports at d.
    if (++count > context.max_components) {
      report_error(context, "Token components more that %u allowed component count", context.max_components);
      return false;
    }
    if (length > context.max_component_length) report_long_component(context);
    return true;
  });
}

void zox_check_number_name(parse_context_t &context, const char *text) {
  // A sign is reported, but the length walk still runs.
  if (text[0] == '+' || text[0] == '-') report_error(context, "Invalid token value %s", text);
  for_each_component(text, [&](size_t length) {
    if (length > context.max_component_length) report_long_component(context);
    return true;
  });
}

}  // namespace vantor
