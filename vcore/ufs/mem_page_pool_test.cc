/*
 * Tests the page pool from outside, through allocate and free alone. Blocks must be aligned, must
 * never overlap, and must come back for reuse across several slabs. Two threads must be able to
 * allocate and free at once. Under AddressSanitizer, use after free and writes past a block must
 * be caught. Under a memory limit the pool must answer null and return emptied slabs to the
 * process.
 */
#include "vcore/ufs/mem_page_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "vcore/collections/testing/memory_limit_test_util.h"
#include "vcore/collections/traits/sanitizers.h"

namespace vantor::test {
namespace {

// Stops at the first null, so the result may be shorter than count, and callers check its size.
std::vector<uint8_t *> allocate_blocks(size_t count) {
  std::vector<uint8_t *> blocks;
  for (size_t i = 0; i < count; ++i) {
    auto *block = static_cast<uint8_t *>(mem_page_pool_allocate());
    if (block == nullptr) break;
    blocks.push_back(block);
  }
  return blocks;
}

// Every block whole and its own, in any order of freeing, across several slabs.
TEST(MemPagePool, BlocksAreDistinctAlignedAndReusable) {
  for (int round = 0; round < 3; ++round) {
    // 5000 blocks span several slabs, since one 2 MiB slab holds about two thousand 1040-byte
    // blocks.
    std::vector<uint8_t *> blocks = allocate_blocks(5000);
    ASSERT_EQ(blocks.size(), 5000u);
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(uintptr_t(blocks[i]) % alignof(std::max_align_t), 0u);
      std::memset(blocks[i], int(i % 251), mem_page_pool_block_bytes);
    }
    for (size_t i = 0; i < blocks.size(); ++i)
      ASSERT_EQ(blocks[i][mem_page_pool_block_bytes - 1], uint8_t(i % 251)) << "block " << i << " overlaps another";
    std::vector<uint8_t *> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    // Sorted neighbours at least one block apart prove that no two blocks share bytes.
    for (size_t i = 1; i < sorted.size(); ++i)
      ASSERT_GE(sorted[i] - sorted[i - 1], ptrdiff_t(mem_page_pool_block_bytes));
    // Every other block first, then the rest backwards.
    for (size_t i = 0; i < blocks.size(); i += 2) mem_page_pool_free(blocks[i]);
    for (size_t i = blocks.size(); i-- > 0;)
      if (i % 2 == 1) mem_page_pool_free(blocks[i]);
  }
  mem_page_pool_free(nullptr);
}

TEST(MemPagePool, ThreadsShareThePool) {
  // Each thread writes its round into its blocks and aborts if any block reads otherwise, as it
  // would if two threads were handed one block.
  auto churn = [] {
    for (int round = 0; round < 50; ++round) {
      std::vector<uint8_t *> blocks = allocate_blocks(300);
      for (uint8_t *block : blocks) std::memset(block, round, mem_page_pool_block_bytes);
      for (uint8_t *block : blocks)
        if (block[0] != uint8_t(round)) std::abort();
      for (uint8_t *block : blocks) mem_page_pool_free(block);
    }
  };
  std::thread other(churn);
  churn();
  other.join();
}

#ifdef VANTOR_ADDRESS_SANITIZED
// AddressSanitizer cannot see inside the pool's slabs unless the pool tells it
// which bytes are handed out.
TEST(MemPagePoolDeathTest, AddressSanitizerSeesInsideTheSlabs) {
  struct case_t {
    const char *what;
    size_t offset;
    bool freed;
  } cases[] = {
      {"use after free", 8, true},
      {"write past the end", mem_page_pool_block_bytes, false},
  };
  for (const case_t &c : cases) {
    // Each write runs in a child process and must report use-after-poison. Offset 1040 is the
    // first byte past a live block.
    EXPECT_DEATH(
        {
          auto *block = static_cast<volatile uint8_t *>(mem_page_pool_allocate());
          if (c.freed) mem_page_pool_free(const_cast<uint8_t *>(block));
          block[c.offset] = 1;
        },
        "use-after-poison")
        << c.what;
  }
}
#endif

// Out of memory the pool answers null; what it frees goes back to the
// process, so the heap can have it.
TEST(MemPagePool, FreedMemoryGoesBackToTheProcess) {
  VANTOR_SKIP_UNDER_SANITIZER();
  // 64 Ki blocks would need about 65 MiB, so allocation must stop early. After everything is
  // freed, a 12 MiB malloc succeeds only if the emptied slabs were unmapped, with at most one
  // spare kept.
  expect_under_memory_limit(24u << 20, [] {
    std::vector<uint8_t *> blocks;
    blocks.reserve(64 * 1024);
    while (blocks.size() < blocks.capacity()) {
      void *block = mem_page_pool_allocate();
      if (block == nullptr) break;
      std::memset(block, 1, mem_page_pool_block_bytes);
      blocks.push_back(static_cast<uint8_t *>(block));
    }
    ASSERT_LT(blocks.size(), blocks.capacity()) << "64 MiB of pages fitted under a 24 MiB limit";
    ASSERT_GT(blocks.size(), 1000u);
    for (uint8_t *block : blocks) mem_page_pool_free(block);
    void *heap = std::malloc(12u << 20);
    EXPECT_NE(heap, nullptr) << "the freed slabs were kept";
    std::free(heap);
  });
}

}  // namespace
}  // namespace vantor::test
