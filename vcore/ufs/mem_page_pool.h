#pragma once

#include <cstddef>

namespace vantor {

// Memory for memory-file pages. A 64 MiB file is 65,536 pages: taken one by
// one from the C heap, each first touch of heap memory faults separately, and
// those faults were half the time of copying such a file. The pool carves the
// pages out of 2 MiB slabs that the kernel may back with huge pages, reuses
// freed pages, and gives a slab back once no page in it is used (keeping one
// spare, so that small files do not map and unmap a slab each).
//
// Every block has room for `mem_page_pool_block_bytes` bytes and is aligned
// for any object. Answers null when there is no memory. Safe from any thread.
constexpr size_t mem_page_pool_block_bytes = 1040;
void *mem_page_pool_allocate() noexcept;
// Takes a block of mem_page_pool_allocate back; null is ignored.
void mem_page_pool_free(void *block) noexcept;

}  // namespace vantor
