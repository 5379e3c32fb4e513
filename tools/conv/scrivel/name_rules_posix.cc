#include "tools/conv/scrivel/name_rules.h"

#include <cstring>

#include "vcore/ufs/sysfs_atomic_file.h"

namespace vantor {

// Every byte but "/" and NUL is part of a name here, kept as written.
bool component_kept_as_written(const char *, size_t) { return true; }

// Names are compared byte for byte.
bool component_names_a_buffer(const char *begin, size_t length) {
  return length >= atomic_suffix_bytes &&
         std::memcmp(begin + length - atomic_suffix_bytes, atomic_buffer_suffix, atomic_suffix_bytes) == 0;
}

}  // namespace vantor
