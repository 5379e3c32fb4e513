#include <sys/mman.h>

#include "vcore/ufs/mem_pages.h"

namespace vantor {

namespace {

void *map_area(uintptr_t bytes) {
  void *area = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return area == MAP_FAILED ? nullptr : area;
}

}  // namespace

void *map_aligned_pages(uintptr_t slab_bytes) {
  // Recent kernels align a mapping of this size by themselves; asking for
  // just the slab first matters under a tight address-space limit.
  uintptr_t slab = uintptr_t(map_area(slab_bytes));
  if (slab != 0 && (slab & (slab_bytes - 1)) != 0) {
    munmap(reinterpret_cast<void *>(slab), slab_bytes);
    slab = 0;
    // Twice the size, trimmed to the aligned slab inside it.
    if (void *area = map_area(2 * slab_bytes)) {
      uintptr_t start = uintptr_t(area);
      slab = (start + slab_bytes - 1) & ~(slab_bytes - 1);
      if (slab > start) munmap(area, slab - start);
      uintptr_t end = start + 2 * slab_bytes;
      if (end > slab + slab_bytes) munmap(reinterpret_cast<void *>(slab + slab_bytes), end - slab - slab_bytes);
    }
  }
  if (slab == 0) return nullptr;
  // Only a hint: without huge pages the slab works the same.
  madvise(reinterpret_cast<void *>(slab), slab_bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void *>(slab);
}

void unmap_pages(void *pages, uintptr_t bytes) { munmap(pages, bytes); }

}  // namespace vantor
