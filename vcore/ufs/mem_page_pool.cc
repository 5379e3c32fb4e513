#include "vcore/ufs/mem_page_pool.h"

#include <cstdint>
#include <mutex>
#include <new>

#include "vcore/collections/traits/sanitizers.h"
#include "vcore/ufs/mem_pages.h"

#ifdef VANTOR_ADDRESS_SANITIZED
#include <sanitizer/asan_interface.h>
// AddressSanitizer cannot see inside a slab by itself: the pool tells it which
// bytes are blocks handed out. Everything else of a slab (free and untouched
// blocks, the gap after each block) is poisoned, so a use after free or a
// write past a block's end is caught as in the heap.
#define POOL_POISON(address, bytes) ASAN_POISON_MEMORY_REGION((address), (bytes))
#define POOL_UNPOISON(address, bytes) ASAN_UNPOISON_MEMORY_REGION((address), (bytes))
#else
#define POOL_POISON(address, bytes) ((void)(address), (void)(bytes))
#define POOL_UNPOISON(address, bytes) ((void)(address), (void)(bytes))
#endif

namespace vantor {

namespace {

constexpr uintptr_t slab_bytes = uintptr_t(2) << 20;
constexpr uintptr_t header_bytes = 64;
#ifdef VANTOR_ADDRESS_SANITIZED
// A poisoned gap after every block, as the heap's red zones.
constexpr uintptr_t block_stride = mem_page_pool_block_bytes + 32;
#else
constexpr uintptr_t block_stride = mem_page_pool_block_bytes;
#endif
constexpr uint32_t blocks_per_slab = uint32_t((slab_bytes - header_bytes) / block_stride);
static_assert(block_stride % alignof(std::max_align_t) == 0);
static_assert(header_bytes % alignof(std::max_align_t) == 0);

struct free_block_t {
  free_block_t *next;
};

// Sits at the start of its slab; a block finds it by rounding its address down.
struct slab_t {
  slab_t *next_open = nullptr;
  slab_t *previous_open = nullptr;
  free_block_t *free_blocks = nullptr;
  // Blocks handed out and not yet taken back.
  uint32_t used = 0;
  // Blocks ever taken from the untouched end of the slab.
  uint32_t carved = 0;
};
static_assert(sizeof(slab_t) <= header_bytes);

std::mutex pool_lock;
// Slabs with at least one free block, the one allocated from first.
slab_t *open_slabs = nullptr;
// One empty slab kept back for the next file.
slab_t *spare_slab = nullptr;

void link_open(slab_t *slab) {
  slab->previous_open = nullptr;
  slab->next_open = open_slabs;
  if (open_slabs != nullptr) open_slabs->previous_open = slab;
  open_slabs = slab;
}

void unlink_open(slab_t *slab) {
  if (slab->previous_open != nullptr)
    slab->previous_open->next_open = slab->next_open;
  else
    open_slabs = slab->next_open;
  if (slab->next_open != nullptr) slab->next_open->previous_open = slab->previous_open;
  slab->next_open = slab->previous_open = nullptr;
}

// A slab aligned to its size: the alignment lets a block find its slab and
// lets the kernel back it with one huge page.
slab_t *map_slab() {
  uintptr_t slab = uintptr_t(map_aligned_pages(slab_bytes));
  if (slab == 0) return nullptr;
  POOL_POISON(reinterpret_cast<void *>(slab + header_bytes), slab_bytes - header_bytes);
  return new (reinterpret_cast<void *>(slab)) slab_t{};
}

void unmap_slab(slab_t *slab) {
  // The shadow outlives the mapping; whatever is mapped here next starts clean.
  POOL_UNPOISON(slab, slab_bytes);
  unmap_pages(slab, slab_bytes);
}

}  // namespace

void *mem_page_pool_allocate() noexcept {
  std::lock_guard<std::mutex> hold(pool_lock);
  slab_t *slab = open_slabs;
  if (slab == nullptr) {
    slab = spare_slab != nullptr ? spare_slab : map_slab();
    if (slab == nullptr) return nullptr;
    spare_slab = nullptr;
    link_open(slab);
  }
  void *block;
  if (slab->free_blocks != nullptr) {
    block = slab->free_blocks;
    POOL_UNPOISON(block, mem_page_pool_block_bytes);
    slab->free_blocks = slab->free_blocks->next;
  } else {
    block = reinterpret_cast<char *>(slab) + header_bytes + size_t(slab->carved) * block_stride;
    POOL_UNPOISON(block, mem_page_pool_block_bytes);
    ++slab->carved;
  }
  if (++slab->used == blocks_per_slab) unlink_open(slab);
  return block;
}

void mem_page_pool_free(void *block) noexcept {
  if (block == nullptr) return;
  auto *slab = reinterpret_cast<slab_t *>(uintptr_t(block) & ~(slab_bytes - 1));
  std::lock_guard<std::mutex> hold(pool_lock);
  if (slab->used == blocks_per_slab) link_open(slab);
  auto *freed = static_cast<free_block_t *>(block);
  freed->next = slab->free_blocks;
  slab->free_blocks = freed;
  POOL_POISON(block, mem_page_pool_block_bytes);
  if (--slab->used != 0) return;
  unlink_open(slab);
  if (spare_slab == nullptr) {
    *slab = slab_t{};
    spare_slab = slab;
  } else {
    unmap_slab(slab);
  }
}

}  // namespace vantor
