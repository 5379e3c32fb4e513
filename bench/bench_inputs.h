#pragma once

// Seeded inputs shared by the benchmarks.

#include <cstdint>
#include <memory>
#include <string>

#include "vcore/ufs/mem_file.h"

namespace vantor::bench {

// `size` bytes of CRLF text; the same seed gives the same bytes.
std::string crlf_text(size_t size, uint32_t seed);
// About `size` bytes of well-formed unit text.
std::string unit_text(size_t size, uint32_t seed);
// About `size` bytes of one well-formed material block.
std::string material_text(size_t size, uint32_t seed);
// A memory file holding `bytes`, positioned at 0.
std::unique_ptr<mem_file_t> mem_file_of(const std::string &bytes);

}  // namespace vantor::bench
