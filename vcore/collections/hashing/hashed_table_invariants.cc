/*
 * Verifies the structural promises of a hashed_table_t for an owner with `count` elements and
 * names the first one broken. It checks in turn the element-to-slot records, the chains reached
 * from their home slots, and the circular free list, cross-checking counts so each element sits in
 * exactly one chain and every other slot is free.
 */
#include "vcore/collections/hashing/hashed_table_invariants.h"

#include <vector>

namespace vantor {

::testing::AssertionResult table_invariants_hold(const hashed_table_t &table, uint32_t count,
                                                 hashed_table_t::element_hash_t hash, const void *context) {
  using ::testing::AssertionFailure;
  const uint16_t none = hashed_table_t::none;
  // A level past the tables would make slot_count and capacity read beyond level_slots and
  // level_capacity, so it is rejected first.
  if (table.level >= hashed_table_t::level_count) return AssertionFailure() << "level " << int(table.level);
  // Level 0 is the state of a fresh or reset table: no arrays, no free list, no elements.
  if (table.level == 0) {
    if (count != 0) return AssertionFailure() << count << " elements at level 0";
    if (table.slots != nullptr || table.element_slots != nullptr) return AssertionFailure() << "storage at level 0";
    if (table.free_head != none) return AssertionFailure() << "free_head at level 0";
    return ::testing::AssertionSuccess();
  }
  const uint32_t n = table.slot_count();
  const uint32_t cap = table.capacity();
  if (count > cap) return AssertionFailure() << count << " elements over capacity " << cap;

  // Every element's recorded slot holds it; unused entries are empty.
  for (uint32_t e = 0; e < cap; ++e) {
    uint16_t s = table.element_slots[e];
    // Entries from count up must read none, as remove leaves the entry of the moved last element.
    if (e >= count) {
      if (s != none) return AssertionFailure() << "unused entry " << e << " records slot " << s;
      continue;
    }
    if (s >= n) return AssertionFailure() << "element " << e << " records slot " << s;
    if (table.slots[s].element != e)
      return AssertionFailure() << "slot " << s << " holds " << table.slots[s].element << ", not " << e;
  }

  // Every chain starts at its home slot, holds only that home's elements and
  // is linked both ways; together the chains hold every element once.
  uint32_t occupied = 0;
  uint32_t chained = 0;
  for (uint32_t s = 0; s < n; ++s) {
    const hashed_table_slot_t &slot = table.slots[s];
    if (slot.element == none) continue;
    ++occupied;
    if (slot.element >= count) return AssertionFailure() << "slot " << s << " holds unknown " << slot.element;
    if (table.element_slots[slot.element] != s)
      return AssertionFailure() << "slot " << s << " not recorded for its element";
    // Only chain heads start a walk; members are checked when their head's chain reaches them, and
    // the totals below show none was skipped.
    if (slot.prev != none) continue;
    if (hash(context, slot.element) % n != s)
      return AssertionFailure() << "chain head in slot " << s << " is not at its home";
    uint32_t prev = none;
    // `at` is 32-bit but next is 16-bit, so reaching none (0xFFFF) ends the walk.
    for (uint32_t at = s; at != none; at = table.slots[at].next) {
      if (at >= n || table.slots[at].element == none)
        return AssertionFailure() << "chain of " << s << " reaches slot " << at;
      if (table.slots[at].prev != prev) return AssertionFailure() << "bad prev link in slot " << at;
      if (hash(context, table.slots[at].element) % n != s)
        return AssertionFailure() << "slot " << at << " in the chain of " << s << " has another home";
      // A chain linked back into itself would loop forever; counting past count stops it with a
      // failure.
      if (++chained > count) return AssertionFailure() << "chains hold more than " << count;
      prev = at;
    }
  }
  if (occupied != count) return AssertionFailure() << occupied << " occupied slots for " << count;
  if (chained != count) return AssertionFailure() << chained << " chained elements for " << count;

  // The free list is circular, linked both ways and holds exactly the free slots.
  uint32_t free_slots = n - count;
  if (free_slots == 0) {
    if (table.free_head != none) return AssertionFailure() << "free_head with no free slot";
    return ::testing::AssertionSuccess();
  }
  if (table.free_head >= n) return AssertionFailure() << "free_head " << table.free_head;
  std::vector<bool> seen(n, false);
  uint32_t walked = 0;
  uint32_t at = table.free_head;
  do {
    const hashed_table_slot_t &slot = table.slots[at];
    if (slot.element != none) return AssertionFailure() << "occupied slot " << at << " in the free list";
    // seen catches a cycle that never returns to free_head, and walked <= n bounds the loop as
    // well.
    if (seen[at]) return AssertionFailure() << "free list loops early at " << at;
    seen[at] = true;
    if (slot.next >= n || table.slots[slot.next].prev != at)
      return AssertionFailure() << "free list broken after " << at;
    at = slot.next;
    ++walked;
  } while (at != table.free_head && walked <= n);
  // The walk must cover exactly n - count slots; at level 1 with 5 elements that is 23 - 5 = 18.
  if (walked != free_slots) return AssertionFailure() << walked << " slots in the free list, " << free_slots << " free";
  return ::testing::AssertionSuccess();
}

}  // namespace vantor
