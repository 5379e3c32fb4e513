#pragma once

#include <cstdint>

namespace vantor {

// `bytes` (a power of two) of zeroed, readable and writable pages aligned to
// `bytes`, straight from the system; null when it has none.
void *map_aligned_pages(uintptr_t bytes);
// Gives pages of map_aligned_pages back to the system.
void unmap_pages(void *pages, uintptr_t bytes);

}  // namespace vantor
