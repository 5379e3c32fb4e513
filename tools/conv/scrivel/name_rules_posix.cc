#include "tools/conv/scrivel/name_rules.h"

namespace vantor {

// Every byte but "/" and NUL is part of a name here, kept as written.
bool component_kept_as_written(const char *, size_t) { return true; }

}  // namespace vantor
