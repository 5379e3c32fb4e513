#include "tools/conv/scrivel/name_rules.h"

#include <windows.h>

#include <cstring>

#include "vcore/ufs/sysfs_atomic_file.h"
#include "vcore/unicode/utf.h"

namespace vantor {

bool component_kept_as_written(const char *begin, size_t length) {
  if (length == 0) return true;
  // "." and ".." are folders, not names with a dot at the end.
  if ((length == 1 && begin[0] == '.') || (length == 2 && begin[0] == '.' && begin[1] == '.')) return true;
  char last = begin[length - 1];
  return last != '.' && last != ' ';
}

bool component_names_a_buffer(const char *begin, size_t length) {
  constexpr int suffix_units = int(atomic_suffix_bytes);
  // The last UTF-16 units of the name, as the system sees it.
  wchar_t tail[suffix_units];
  int count = 0;
  const auto *p = reinterpret_cast<const unsigned char *>(begin);
  const auto *end = p + length;
  auto push = [&](uint32_t unit) {
    if (count == suffix_units) std::memmove(tail, tail + 1, sizeof tail - sizeof tail[0]);
    tail[count == suffix_units ? suffix_units - 1 : count++] = wchar_t(unit);
  };
  while (p < end) {
    decoded_t decoded = decode_utf8(p);
    // Such a name cannot reach the system at all.
    if (decoded.code_point == invalid_code_point || decoded.length > size_t(end - p)) return false;
    p += decoded.length;
    if (decoded.code_point < 0x10000) {
      push(decoded.code_point);
    } else {
      push(0xD800 + ((decoded.code_point - 0x10000) >> 10));
      push(0xDC00 + ((decoded.code_point - 0x10000) & 0x3FF));
    }
  }
  if (count < suffix_units) return false;
  // The system's own comparison of names, case folded by its table (so
  // "x.ATOMIC" too); a byte compare would let "x.Atomic" share the name of
  // x's buffer.
  wchar_t suffix[suffix_units];
  for (int i = 0; i < suffix_units; ++i) suffix[i] = wchar_t(atomic_buffer_suffix[i]);
  return CompareStringOrdinal(tail, suffix_units, suffix, suffix_units, TRUE) == CSTR_EQUAL;
}

}  // namespace vantor
