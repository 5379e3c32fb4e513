/*
 * Converts between strict UTF-8, UTF-16 code units and single code points for the library's string
 * and array types. decode_utf8 is the one decoder: for_each_code_point walks a NUL-ended text with
 * it for utf8_to_utf16 and utf8_check, so both report malformed input with the same message, while
 * utf8_length_at_most walks silently. append_code_point is the one encoder, used by utf16_to_utf8.
 * Malformed input is reported and skipped where the walk can go on, but running out of room ends a
 * conversion with false at once.
 */
#include "vcore/unicode/utf.h"

#include "vcore/log/message.h"

namespace vantor {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length 1 makes a walker that skips a malformed sequence step over only its first byte and try
// again at the next one.
constexpr decoded_t malformed{invalid_code_point, 1};

// The one walk over a UTF-8 text that the conversions share: each malformed
// sequence is reported and its first byte skipped; `take` gets every good code
// point and ends the walk by answering false. True when nothing was malformed.
template <typename take_t>
bool for_each_code_point(const char *text, take_t take) {
  bool ok = true;
  // Unsigned bytes make decode_utf8's comparisons treat 0x80 to 0xFF as large values rather than
  // negative chars.
  auto *p = reinterpret_cast<const unsigned char *>(text);
  while (*p != 0) {
    decoded_t d = decode_utf8(p);
    if (d.code_point == invalid_code_point) {
      msg_error("Encountered invalid code point.");
      ok = false;
      ++p;
      continue;
    }
    p += d.length;
    if (!take(d.code_point)) return false;
  }
  return ok;
}

}  // namespace

decoded_t decode_utf8(const unsigned char *b) {
  unsigned char b0 = b[0];
  if (b0 < 0x80) return {b0, 1};
  // Each later byte is looked at only once the earlier ones were continuations,
  // so a NUL ends the sequence before anything past it is read.
  if (b0 < 0xC2 || b0 > 0xF4 || !is_continuation(b[1])) return malformed;
  // Leads 0xC0 and 0xC1 were refused above because they could only encode values below 0x80.
  // Example: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
  if (b0 <= 0xDF) return {uint32_t(b0 & 0x1F) << 6 | (b[1] & 0x3F), 2};
  if (b0 <= 0xEF) {
    if (!is_continuation(b[2])) return malformed;
    // Lead 0xE0 with a second byte below 0xA0 would encode less than 0x800 (overlong). Lead 0xED
    // with 0xA0 or more would land in 0xD800 to 0xDFFF, the surrogates.
    if (b0 == 0xE0 && b[1] < 0xA0) return malformed;
    if (b0 == 0xED && b[1] >= 0xA0) return malformed;
    return {uint32_t(b0 & 0x0F) << 12 | uint32_t(b[1] & 0x3F) << 6 | (b[2] & 0x3F), 3};
  }
  if (!is_continuation(b[2]) || !is_continuation(b[3])) return malformed;
  // Lead 0xF0 below 0x90 would be under 0x10000 (overlong), and lead 0xF4 at 0x90 or more would
  // pass 0x10FFFF.
  if (b0 == 0xF0 && b[1] < 0x90) return malformed;
  if (b0 == 0xF4 && b[1] >= 0x90) return malformed;
  return {uint32_t(b0 & 0x07) << 18 | uint32_t(b[1] & 0x3F) << 12 | uint32_t(b[2] & 0x3F) << 6 | (b[3] & 0x3F), 4};
}

bool append_code_point(string &out, uint32_t cp) {
  // A zero code point adds nothing and still answers true, so the result never holds an embedded
  // NUL that would cut its text short.
  if (cp == 0) return true;
  unsigned char bytes[4];
  uint32_t n;
  if (cp < 0x80) {
    bytes[0] = uint8_t(cp);
    n = 1;
  } else if (cp < 0x800) {
    bytes[0] = uint8_t(0xC0 | cp >> 6);
    bytes[1] = uint8_t(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    bytes[0] = uint8_t(0xE0 | cp >> 12);
    bytes[1] = uint8_t(0x80 | (cp >> 6 & 0x3F));
    bytes[2] = uint8_t(0x80 | (cp & 0x3F));
    n = 3;
  } else if (cp <= 0x1FFFFF) {
    bytes[0] = uint8_t(0xF0 | cp >> 18);
    bytes[1] = uint8_t(0x80 | (cp >> 12 & 0x3F));
    bytes[2] = uint8_t(0x80 | (cp >> 6 & 0x3F));
    bytes[3] = uint8_t(0x80 | (cp & 0x3F));
    n = 4;
  } else {
    return false;
  }
  // The new bytes plus the terminating NUL. It is computed in 64 bits so a length near 2^32 cannot
  // wrap, and on failure nothing is appended.
  uint64_t want = uint64_t(out.length) + n + 1;
  if (want > 0xFFFFFFFFu || out.reserve(uint32_t(want)) < want || !out.has_storage()) return false;
  for (uint32_t i = 0; i < n; ++i) out.data[out.length + i] = char(bytes[i]);
  out.length += n;
  out.data[out.length] = 0;
  return true;
}

bool utf16_to_utf8(string &out, const uint16_t *units, uint32_t max_units) {
  out.clear();
  if (max_units == 0) return true;
  bool failed = false;
  uint32_t i = 0;
  while (i < max_units && units[i] != 0) {
    uint16_t unit = units[i];
    if (unit < 0xD800 || unit > 0xDFFF) {
      if (!append_code_point(out, unit)) return false;
      ++i;
    } else if (unit <= 0xDBFF) {
      // A leading surrogate in the last allowed slot can never be paired. This ends the conversion
      // with false and keeps what was converted so far.
      if (i + 1 == max_units) {
        msg_error("Input ends with leading surrogate.");
        return false;
      }
      uint16_t next = units[i + 1];
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // Each surrogate carries 10 bits: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        uint32_t cp = 0x10000 + (uint32_t(unit - 0xD800) << 10) + (next - 0xDC00);
        if (!append_code_point(out, cp)) return false;
        i += 2;
      } else {
        msg_error("Leading surrogate without trailing one found.");
        // An unpaired surrogate is reported and skipped, and conversion goes on; only the final
        // result turns false.
        failed = true;
        ++i;
      }
    } else {
      msg_error("Standalone tailing surrogate found.");
      failed = true;
      ++i;
    }
  }
  return !failed;
}

bool utf8_to_utf16(array_t<uint16_t> &out, const char *text) {
  out.count = 0;
  bool full = false;
  bool ok = for_each_code_point(text, [&](uint32_t cp) {
    if (cp < 0x10000) {
      full = !out.append(uint16_t(cp));
    } else {
      uint32_t v = cp - 0x10000;
      // v has 20 bits; the high 10 go to the leading unit and the low 10 to the trailing one. For
      // 0x1F600, v = 0xF600 gives 0xD83D and 0xDE00.
      full = !out.append(uint16_t(0xD800 + (v >> 10))) || !out.append(uint16_t(0xDC00 + (v & 0x3FF)));
    }
    return !full;
  });
  // The terminating zero unit is counted in out.count, so an empty text gives a count of 1. A full
  // array answers false even after a clean walk.
  if (full || !out.append(uint16_t(0))) return false;
  return ok;
}

bool utf8_check(const char *text) {
  return for_each_code_point(text, [](uint32_t) { return true; });
}

bool utf8_length_at_most(uint32_t limit, const char *text) {
  auto *p = reinterpret_cast<const unsigned char *>(text);
  uint32_t n = 0;
  while (*p != 0) {
    decoded_t d = decode_utf8(p);
    // Fails on the first malformed sequence without reporting it, unlike utf8_check.
    if (d.code_point == invalid_code_point) return false;
    p += d.length;
    // Stops as soon as the count passes limit, so a long text is not walked to its end.
    if (++n > limit) return false;
  }
  return true;
}

}  // namespace vantor
