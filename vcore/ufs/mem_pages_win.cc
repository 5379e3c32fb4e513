#include <windows.h>

#include "vcore/ufs/mem_pages.h"

namespace vantor {

void *map_aligned_pages(uintptr_t bytes) {
  // A reservation cannot be trimmed, so reserve twice the size to find an
  // aligned address, give the reservation back and take exactly the aligned
  // part. Another thread may take the address in between: try again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    void *probe = VirtualAlloc(nullptr, 2 * bytes, MEM_RESERVE, PAGE_NOACCESS);
    if (probe == nullptr) return nullptr;
    uintptr_t aligned = (uintptr_t(probe) + bytes - 1) & ~(bytes - 1);
    VirtualFree(probe, 0, MEM_RELEASE);
    void *pages = VirtualAlloc(reinterpret_cast<void *>(aligned), bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (pages != nullptr) return pages;
  }
  return nullptr;
}

void unmap_pages(void *pages, uintptr_t) { VirtualFree(pages, 0, MEM_RELEASE); }

}  // namespace vantor
