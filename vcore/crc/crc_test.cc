/*
 * Checks the table-driven CRCs against known check values, and against a bit-at-a-time reference
 * for every kind over several texts, the empty one included.
 */
#include "vcore/crc/crc.h"

#include <gtest/gtest.h>

namespace vantor::test {
namespace {

// Bit-by-bit reference, independent of the tables.
uint32_t crc_slow(uint32_t width, uint32_t polynomial, const char *text, uint32_t size) {
  // top is the register's highest bit and mask keeps width bits: width 6 gives 0x20 and 0x3F.
  uint32_t top = 1u << (width - 1), mask = (1u << width) - 1, reg = 0;
  for (uint32_t i = 0; i < size; ++i)
    for (int bit = 7; bit >= 0; --bit) {
      // The uint8_t cast stops bytes of 0x80 and above from being sign-extended before the shift.
      bool in = (uint8_t(text[i]) >> bit) & 1;
      bool out = reg & top;
      reg = (reg << 1) & mask;
      // The feedback bit is the register's top bit XOR the input bit; when it is 1, the polynomial
      // is folded into the shifted register.
      if (in != out) reg ^= polynomial;
    }
  return reg;
}

TEST(Crc, KnownCheckValuesAndAgreementWithBitwiseReference) {
  // The tables must be filled before crc_compute gives meaningful results.
  crc_tables_init();
  const char *check = "123456789";
  EXPECT_EQ(crc_compute(crc_kind_t::crc16, check, 9), 0x31C3u);  // XMODEM
  EXPECT_EQ(crc_compute(crc_kind_t::crc8, check, 9), 0xF4u);
  const struct {
    crc_kind_t kind;
    uint32_t width, polynomial;
  } kinds[] = {{crc_kind_t::crc16, 16, 0x1021}, {crc_kind_t::crc14, 14, 0x202D}, {crc_kind_t::crc12, 12, 0x80F},
               {crc_kind_t::crc10, 10, 0x233},  {crc_kind_t::crc8, 8, 0x07},     {crc_kind_t::crc6, 6, 0x23},
               {crc_kind_t::crc4, 4, 0x3}};
  const char *texts[] = {"", "a", "123456789", "\xFF\x00\x80 mixed bytes"};
  for (auto k : kinds)
    for (const char *t : texts) {
      uint32_t n = uint32_t(std::char_traits<char>::length(t));
      EXPECT_EQ(crc_compute(k.kind, t, n), crc_slow(k.width, k.polynomial, t, n)) << k.width << " " << t;
    }
}

}  // namespace
}  // namespace vantor::test
