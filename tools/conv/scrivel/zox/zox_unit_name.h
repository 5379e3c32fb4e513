#pragma once

#include "tools/conv/scrivel/parse/parse_context.h"

namespace vantor {

// The unit-name limits of the grammar. Each only reports (once per line);
// the name is accepted either way.

// A single name: at most `max_component_length` characters.
void zox_check_component_length(parse_context_t &context, const char *text);
// A dotted name, maybe in double quotes: at most `max_components` components
// of at most `max_component_length` characters each.
void zox_check_components(parse_context_t &context, const char *text);
// A number used as a name: no sign, and each dotted component within the
// length limit.
void zox_check_number_name(parse_context_t &context, const char *text);

}  // namespace vantor
