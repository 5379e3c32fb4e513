// UTF-8 and UTF-16 conversions on any bytes. The input is read twice: as a
// UTF-8 text (cut at its first NUL) and as little-endian UTF-16 units.
//
// What must hold:
// - decoding stops at the NUL: every text sits in a heap block that ends with
//   its NUL, so a read past it is caught by the address sanitizer;
// - UTF-8 -> UTF-16 keeps exactly the scalar values of the well-formed
//   sequences, skipping one byte per malformed one, with one report each, and
//   answers true only when nothing was skipped (checked against a decoder of
//   our own written from RFC 3629);
// - for valid text, UTF-8 -> UTF-16 -> UTF-8 is the identity, and so is
//   UTF-16 -> UTF-8 -> UTF-16 for UTF-16 without lone surrogates;
// - whatever the input, the UTF-8 made from UTF-16 is well formed;
// - utf8_length_at_most agrees with the number of code points.

#include <cstring>
#include <memory>

#include "fuzz/fuzz_check.h"
#include "vcore/unicode/utf.h"

namespace {

using scrivel_fuzz::message_log;
using scrivel_fuzz::posted_t;

bool continuation(const unsigned char *b, size_t i) { return b[i] >= 0x80 && b[i] <= 0xBF; }

// RFC 3629, table 3-7: the length of the well-formed sequence at b, 0 if none.
// Looks at a byte only after the bytes before it were accepted.
size_t reference_length(const unsigned char *b) {
  unsigned char b0 = b[0];
  if (b0 <= 0x7F) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) return continuation(b, 1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
    return b[1] >= lo && b[1] <= hi && continuation(b, 2) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return b[1] >= lo && b[1] <= hi && continuation(b, 2) && continuation(b, 3) ? 4 : 0;
  }
  return 0;
}

uint32_t reference_value(const unsigned char *b, size_t n) {
  if (n == 1) return b[0];
  uint32_t cp = b[0] & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) cp = cp << 6 | (b[i] & 0x3F);
  return cp;
}

void append_units(std::vector<uint16_t> &units, uint32_t cp) {
  if (cp < 0x10000) {
    units.push_back(uint16_t(cp));
  } else {
    units.push_back(uint16_t(0xD800 + ((cp - 0x10000) >> 10)));
    units.push_back(uint16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  }
}

// A copy in a block of exactly its length plus the NUL.
std::unique_ptr<char[]> exact_text(const uint8_t *data, size_t length) {
  std::unique_ptr<char[]> text(new char[length + 1]);
  std::memcpy(text.get(), data, length);
  text[length] = 0;
  return text;
}

void check_utf8(const uint8_t *data, size_t size) {
  size_t length = strnlen(reinterpret_cast<const char *>(data), size);
  std::unique_ptr<char[]> text = exact_text(data, length);
  auto *bytes = reinterpret_cast<const unsigned char *>(text.get());

  std::vector<uint16_t> expected;
  size_t skipped = 0, code_points = 0;
  for (size_t i = 0; i < length;) {
    size_t n = reference_length(bytes + i);
    vantor::decoded_t d = vantor::decode_utf8(bytes + i);
    if (n == 0) {
      FUZZ_CHECK(d.code_point == vantor::invalid_code_point);
      ++skipped;
      ++i;
      continue;
    }
    FUZZ_CHECK(d.code_point == reference_value(bytes + i, n) && d.length == n);
    append_units(expected, d.code_point);
    ++code_points;
    i += n;
  }
  expected.push_back(0);

  message_log().take();
  vantor::array_dyn_t<uint16_t> units;
  bool converted = vantor::utf8_to_utf16(units, text.get());
  std::vector<posted_t> reports = message_log().take();
  FUZZ_CHECK(converted == (skipped == 0));
  FUZZ_CHECK(reports.size() == skipped);
  for (const posted_t &r : reports)
    FUZZ_CHECK(r.level == vantor::msg_level_error && r.text == "Encountered invalid code point.");
  FUZZ_CHECK(units.count == expected.size());
  FUZZ_CHECK(std::memcmp(units.data, expected.data(), expected.size() * 2) == 0);

  FUZZ_CHECK(vantor::utf8_length_at_most(0xFFFFFFFFu, text.get()) == (skipped == 0));
  if (skipped == 0) {
    if (code_points > 0) FUZZ_CHECK(!vantor::utf8_length_at_most(uint32_t(code_points - 1), text.get()));
    FUZZ_CHECK(vantor::utf8_length_at_most(uint32_t(code_points), text.get()));
  }

  // Back to UTF-8, reading at most the units there are (the NUL included).
  std::unique_ptr<uint16_t[]> exact(new uint16_t[units.count]);
  std::memcpy(exact.get(), units.data, units.count * 2);
  vantor::string_dyn_t back;
  FUZZ_CHECK(vantor::utf16_to_utf8(back, exact.get(), units.count));
  FUZZ_CHECK(message_log().take().empty());
  if (skipped == 0) FUZZ_CHECK(back.length == length && std::memcmp(back.c_str(), text.get(), length) == 0);
}

void check_utf16(const uint8_t *data, size_t size) {
  size_t count = size / 2;
  // Exactly the units of the input, no NUL behind them: max_units must stop the walk.
  std::unique_ptr<uint16_t[]> units(new uint16_t[count == 0 ? 1 : count]);
  for (size_t i = 0; i < count; ++i) units[i] = uint16_t(data[2 * i] | data[2 * i + 1] << 8);

  size_t limit = 0;
  while (limit < count && units[limit] != 0) ++limit;
  bool lone_surrogate = false;
  for (size_t i = 0; i < limit; ++i) {
    uint16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < limit && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      lone_surrogate = true;
    }
  }

  message_log().take();
  vantor::string_dyn_t text;
  bool converted = vantor::utf16_to_utf8(text, units.get(), uint32_t(count));
  std::vector<posted_t> reports = message_log().take();
  FUZZ_CHECK(converted == !lone_surrogate);
  FUZZ_CHECK(converted == reports.empty());
  FUZZ_CHECK(std::strlen(text.c_str()) == text.length);
  FUZZ_CHECK(vantor::utf8_length_at_most(0xFFFFFFFFu, text.c_str()));
  if (!converted) return;

  vantor::array_dyn_t<uint16_t> again;
  FUZZ_CHECK(vantor::utf8_to_utf16(again, text.c_str()));
  FUZZ_CHECK(again.count == limit + 1);
  FUZZ_CHECK(std::memcmp(again.data, units.get(), limit * 2) == 0 && again.data[limit] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  check_utf8(data, size);
  check_utf16(data, size);
  return 0;
}
