/*
 * Implements the string operations shared by both storages, plus the heap storage of string_dyn_t.
 * Each writer works out how many bytes fit, asks reserve for more where the string can grow,
 * copies with memmove so that overlapping bytes are handled, and ends through set_length, which
 * writes the NUL. A string without storage points at string_empty_literal and is never written.
 * Operations answer false when the text was cut to what fitted.
 */
#include "vcore/collections/strings/string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "vcore/collections/strings/path_separator.h"

namespace vantor {

const char string_empty_literal[1] = {0};

namespace {

bool is_trim_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

bool string::format(const char *format, ...) {
  va_list args;
  va_start(args, format);
  bool ok = vformat(0, format, args);
  va_end(args);
  return ok;
}

bool string::append_format(const char *format, ...) {
  va_list args;
  va_start(args, format);
  bool ok = vformat(length, format, args);
  va_end(args);
  return ok;
}

// A growable string first measures the output on a copy of args and reserves offset + needed + 1,
// clamped to 32 bits. The write then uses a second copy, because a consumed va_list cannot be
// reused.
bool string::vformat(uint32_t offset, const char *format, va_list args) {
  uint32_t available = capacity;
  if (can_grow()) {
    va_list counting;
    va_copy(counting, args);
    int needed = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    if (needed >= 0) {
      uint64_t want = uint64_t(offset) + uint64_t(needed) + 1;
      available = reserve(want > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(want));
    }
  }
  if (!has_storage() || available <= offset) {
    // No room at all after the offset: nothing can be written.
    return false;
  }
  uint32_t room = available - offset;
  va_list writing;
  va_copy(writing, args);
  int needed = std::vsnprintf(data + offset, room, format, writing);
  va_end(writing);
  // Terminates the last byte of the room whatever vsnprintf returned.
  data[offset + room - 1] = 0;
  if (needed >= 0) {
    if (uint32_t(needed) < room) {
      length = offset + uint32_t(needed);
      return true;
    }
    // Cut: vsnprintf wrote room - 1 bytes, so 300 x's into 256 bytes leave length 255.
    length = available - 1;
    return false;
  }
  // A negative result drops whatever was written after offset.
  data[offset] = 0;
  length = offset;
  return false;
}

bool string::assign(uint32_t offset, const char *source, uint32_t start, uint32_t count) {
  // Clamping the offset to length leaves no gap of unset bytes.
  if (offset > length) offset = length;
  // A null source is treated as empty text.
  if (source == nullptr) source = string_empty_literal;
  const char *from = source + start;
  // A count of 0 only truncates the string at offset.
  if (count == 0) {
    if (has_storage()) set_length(offset);
    return true;
  }
  bool bounded = count != 0xFFFFFFFFu;
  // count < capacity - offset guarantees room for count bytes plus the NUL, so the copy stops at
  // the source's NUL without measuring first.
  if (bounded && has_storage() && count < capacity - offset) {
    uint32_t n = 0;
    while (n < count && from[n] != 0) ++n;
    std::memmove(data + offset, from, n);
    set_length(offset + n);
    return true;
  }
  // strnlen stops at count bytes or at the NUL, whichever comes first.
  uint32_t n = bounded ? uint32_t(strnlen(from, count)) : uint32_t(std::strlen(from));
  if (n == 0) {
    if (has_storage()) set_length(offset);
    return true;
  }
  if (has_storage() && n < capacity - offset) {
    std::memmove(data + offset, from, n);
    set_length(offset + n);
    return true;
  }
  uint64_t want = uint64_t(offset) + n + 1;
  uint32_t granted = reserve(want > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(want));
  if (has_storage() && granted >= want) {
    std::memmove(data + offset, from, n);
    set_length(offset + n);
    return true;
  }
  // Copies only what fits before the last byte. For example, capacity 4, offset 2 and "xy" give
  // granted 4 and fits 1, so the result is "abx" and false; granted <= offset + 1 leaves no byte
  // for data.
  if (!has_storage() || granted <= offset + 1) return false;
  uint32_t fits = granted - offset - 1;
  std::memmove(data + offset, from, fits);
  set_length(offset + fits);
  return false;
}

bool string::assign_range(uint32_t offset, range_t range) {
  if (offset > length) offset = length;
  // A reversed range counts as empty.
  uint32_t n = range.end > range.begin ? range.end - range.begin : 0;
  uint64_t want = uint64_t(offset) + n + 1;
  uint32_t granted = reserve(want > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(want));
  // Without room, the call succeeds only when nothing had to be written.
  if (!has_storage() || granted <= offset) return n == 0;
  uint32_t fits = granted - offset - 1;
  bool whole = n <= fits;
  if (!whole) n = fits;
  std::memmove(data + offset, range.base + range.begin, n);
  set_length(offset + n);
  return whole;
}

void string::trim() {
  if (!has_storage()) return;
  uint32_t first = 0;
  while (first < length && is_trim_space(data[first])) ++first;
  if (first == length) {
    set_length(0);
    return;
  }
  // The backward scan cannot pass first, because data[first] is not whitespace.
  uint32_t last = length - 1;
  while (is_trim_space(data[last])) --last;
  uint32_t n = last - first + 1;
  std::memmove(data, data + first, n);
  set_length(n);
}

bool string::remove_prefix(const char *prefix) {
  size_t n = std::strlen(prefix);
  if (n > length || std::memcmp(data, prefix, n) != 0) return false;
  // An empty prefix returns before writing, which keeps the shared empty literal untouched.
  if (n == 0) return true;
  // Moves the rest to the front; set_length then writes the NUL again.
  std::memmove(data, data + n, length - n);
  set_length(length - uint32_t(n));
  return true;
}

bool string::ends_with(const char *suffix) const {
  size_t n = std::strlen(suffix);
  return n <= length && std::memcmp(data + length - n, suffix, n) == 0;
}

bool string::equals(const char *text) const { return std::strcmp(data, text) == 0; }

void string::clear() {
  if (has_storage()) set_length(0);
}

uint32_t string::find_last_separator() const {
  // Scans from the end; is_path_separator decides per platform what counts.
  for (uint32_t i = length; i > 0; --i)
    if (is_path_separator(data[i - 1])) return i - 1;
  return not_found;
}

uint32_t string::find_last(const char *needle) const {
  size_t n = std::strlen(needle);
  if (n == 0 || n > length) return not_found;
  // i runs one past each candidate start so the unsigned loop can stop at 0. For "/x/bin/y/bin/z"
  // (length 14) and a 5-byte needle, the scan starts at 10 and matches at 8.
  for (uint32_t i = length - uint32_t(n) + 1; i > 0; --i)
    if (std::memcmp(data + i - 1, needle, n) == 0) return i - 1;
  return not_found;
}

string_dyn_t::string_dyn_t(const char *text) : string_dyn_t() {
  // Empty text leaves the string on the literal without allocating.
  if (text != nullptr && text != string_empty_literal && text[0] != 0) assign(text);
}

string_dyn_t::string_dyn_t(string_dyn_t &&other) noexcept : string_dyn_t() { *this = std::move(other); }

string_dyn_t &string_dyn_t::operator=(string_dyn_t &&other) noexcept {
  if (this == &other) return *this;
  release();
  data = other.data;
  length = other.length;
  capacity = other.capacity;
  // The moved-from string goes back to the shared literal, so its destructor frees nothing.
  other.data = const_cast<char *>(string_empty_literal);
  other.length = 0;
  other.capacity = 0;
  return *this;
}

string_dyn_t::~string_dyn_t() { release(); }

uint32_t string_dyn_t::reserve(uint32_t n) {
  if (n <= capacity) return capacity;
  // Rounds the request up to 16 and at least doubles. From capacity 32, asking for 40 gives
  // max(48, 64) = 64; asking for 150 then gives 160.
  uint64_t rounded = (uint64_t(n) + 15) & ~uint64_t(15);
  uint64_t doubled = uint64_t(capacity) * 2;
  uint64_t grown = rounded > doubled ? rounded : doubled;
  if (grown > 0xFFFFFFFFu) grown = 0xFFFFFFFFu;
  char *fresh = static_cast<char *>(std::malloc(grown));
  // On allocation failure the old storage stays, and callers see the old capacity.
  if (fresh == nullptr) return capacity;
  if (has_storage()) {
    // Copies length + 1 bytes to carry the NUL along.
    std::memcpy(fresh, data, size_t(length) + 1);
    std::free(data);
  } else {
    // A first buffer becomes a valid empty text.
    fresh[0] = 0;
  }
  data = fresh;
  capacity = uint32_t(grown);
  return capacity;
}

void string_dyn_t::release() {
  if (has_storage()) std::free(data);
  // Puts the string back in the no-storage state that the rest of the code tests with has_storage.
  data = const_cast<char *>(string_empty_literal);
  capacity = 0;
  length = 0;
}

}  // namespace vantor
