#pragma once

#include <cstdint>

namespace vantor {

// Table-driven CRCs of small widths, most significant bit first, initial value 0.
enum class crc_kind_t : uint32_t { crc16, crc14, crc12, crc10, crc8, crc6, crc4, count };

// Fills the 256-entry lookup tables; start-up does it once before any use.
void crc_tables_init();
uint32_t crc_compute(crc_kind_t kind, const void *data, uint32_t size);

}  // namespace vantor
