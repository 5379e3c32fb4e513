/*
 * Computes most-significant-bit-first CRCs of widths 4 to 16 with one 256-entry table per
 * crc_kind_t. crc_tables_init must run first: until then the tables are zero and every result is
 * 0.
 */
#include "vcore/crc/crc.h"

namespace vantor {

namespace {

struct crc_spec_t {
  uint32_t width;
  uint32_t polynomial;
};

constexpr crc_spec_t specs[] = {{16, 0x1021}, {14, 0x202D}, {12, 0x80F}, {10, 0x233}, {8, 0x07}, {6, 0x23}, {4, 0x3}};

// Entries hold the register aligned to the top of 16 bits, so one update rule
// serves every width.
uint16_t tables[uint32_t(crc_kind_t::count)][256];

}  // namespace

void crc_tables_init() {
  for (uint32_t k = 0; k < uint32_t(crc_kind_t::count); ++k) {
    // The polynomial is moved to the top of 16 bits, so 0x07 for width 8 becomes 0x0700. Every
    // table entry and the register therefore keep their low 16-width bits zero.
    uint32_t aligned = specs[k].polynomial << (16 - specs[k].width);
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t reg = b << 8;
      for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x8000) ? (reg << 1) ^ aligned : reg << 1;
      tables[k][b] = uint16_t(reg);
    }
  }
}

uint32_t crc_compute(crc_kind_t kind, const void *data, uint32_t size) {
  const uint16_t *table = tables[uint32_t(kind)];
  const auto *bytes = static_cast<const uint8_t *>(data);
  uint32_t reg = 0;
  for (uint32_t i = 0; i < size; ++i) reg = ((reg << 8) ^ table[((reg >> 8) ^ bytes[i]) & 0xFF]) & 0xFFFF;
  // Shifting out those zero bits, 8 of them for width 8, leaves the width-bit CRC. An empty input
  // gives 0.
  return reg >> (16 - specs[uint32_t(kind)].width);
}

}  // namespace vantor
