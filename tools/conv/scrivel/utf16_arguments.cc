/*
 * Copies a UTF-16 argument vector into owned UTF-8 strings, with a null-ended pointer array over
 * them. An argument that fails to convert gets a null slot, and only the leading run of converted
 * arguments counts toward the prefix.
 */
#include "tools/conv/scrivel/utf16_arguments.h"

#include <new>

#include "vcore/unicode/utf.h"

namespace vantor {

bool utf16_arguments_t::convert(int count, const uint16_t *const *arguments) {
  count_ = prefix_ = 0;
  pointers_.reset();
  texts_.reset();
  if (count <= 0) return true;
  texts_.reset(new (std::nothrow) string_dyn_t[size_t(count)]);
  // One more, null, after the last: what a C argument vector ends with.
  pointers_.reset(new (std::nothrow) const char *[size_t(count) + 1]);
  if (!texts_ || !pointers_) {
    texts_.reset();
    pointers_.reset();
    return false;
  }
  bool all_so_far = true;
  for (int i = 0; i < count; ++i) {
    const uint16_t *units = arguments[i];
    bool converted = true;
    if (units != nullptr) {
      uint32_t length = 0;
      while (units[length] != 0) ++length;
      converted = utf16_to_utf8(texts_[i], units, length);
    }
    pointers_[i] = converted ? texts_[i].c_str() : nullptr;
    if (!converted) all_so_far = false;
    // Example: the arguments ok, bad, ok give a text, a null and a text, and a prefix of 1.
    if (all_so_far) prefix_ = i + 1;
  }
  pointers_[count] = nullptr;
  count_ = count;
  return true;
}

}  // namespace vantor
