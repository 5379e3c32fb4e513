#pragma once

#include "vcore/collections/arrays/arrays_base_impl.h"
#include "vcore/collections/strings/string.h"

namespace vantor {

// Which converter version made a cached file, and from which sources: element 0
// of `sources` is the primary source, the rest are dependencies.
class dependency_record_t {
 public:
  string_dyn_t version;
  array_dyn_t<string_dyn_t> sources;

  void set_version(const char *text);
  // Appends even when a primary source exists (after a message); null when the
  // list cannot grow.
  string_dyn_t *set_primary_source(const char *text);
  string_dyn_t *add_dependency(const char *text);
};

}  // namespace vantor
