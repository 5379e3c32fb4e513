#include "vcore/collections/hashing/hashed_table.h"

#include <cstdlib>
#include <cstring>

#include "vcore/fatal/fatal_error.h"

namespace vantor {

// Prime slot counts; each level holds about 70 % of its slots.
const uint16_t hashed_table_t::level_slots[level_count] = {0,    23,   53,   97,    193,   389,   769,
                                                           1543, 3079, 6151, 12289, 24593, 49157, 65521};
const uint16_t hashed_table_t::level_capacity[level_count] = {0,    16,   37,   68,   135,   272,   538,
                                                              1080, 2155, 4305, 8602, 17215, 34409, 45864};

namespace {

void *allocate_or_stop(size_t bytes) {
  void *p = std::malloc(bytes);
  if (p == nullptr) VANTOR_FATAL("Out of memory for hashed_table_t storage.");
  return p;
}

}  // namespace

hashed_table_t::hashed_table_t(const hashed_table_t &other)
    : free_head(other.free_head), level(other.level), long_chains(other.long_chains) {
  if (level == 0) return;
  size_t element_bytes = sizeof(uint16_t) * capacity();
  size_t slot_bytes = sizeof(hashed_table_slot_t) * slot_count();
  element_slots = static_cast<uint16_t *>(allocate_or_stop(element_bytes));
  slots = static_cast<hashed_table_slot_t *>(allocate_or_stop(slot_bytes));
  std::memcpy(element_slots, other.element_slots, element_bytes);
  std::memcpy(slots, other.slots, slot_bytes);
}

hashed_table_t::~hashed_table_t() {
  std::free(element_slots);
  std::free(slots);
}

void hashed_table_t::reset() {
  std::free(element_slots);
  std::free(slots);
  element_slots = nullptr;
  slots = nullptr;
  free_head = none;
  level = 0;
  long_chains = 0;
}

bool hashed_table_t::allocate_level(uint8_t new_level) {
  uint32_t n = level_slots[new_level];
  uint32_t cap = level_capacity[new_level];
  auto *fresh_elements = static_cast<uint16_t *>(std::malloc(sizeof(uint16_t) * cap));
  auto *fresh_slots = static_cast<hashed_table_slot_t *>(std::malloc(sizeof(hashed_table_slot_t) * n));
  if (fresh_elements == nullptr || fresh_slots == nullptr) {
    // The table stays as it was, still valid at its level.
    std::free(fresh_elements);
    std::free(fresh_slots);
    return false;
  }
  std::free(element_slots);
  std::free(slots);
  element_slots = fresh_elements;
  slots = fresh_slots;
  level = new_level;
  for (uint32_t e = 0; e < cap; ++e) element_slots[e] = none;
  for (uint32_t i = 0; i < n; ++i) {
    slots[i].next = uint16_t((i + 1) % n);
    slots[i].prev = uint16_t((i + n - 1) % n);
    slots[i].element = none;
  }
  free_head = uint16_t(n - 1);
  return true;
}

bool hashed_table_t::grow_if_necessary(uint32_t count, uint32_t steps, element_hash_t hash, const void *context) {
  if (count >= max_elements) VANTOR_FATAL("Failed to insert more elements into hashed_table_t than its limits permit.");
  if (level == level_count - 1) return true;
  bool full = count + 1 > capacity();
  if (!full) {
    // A lookup that had to walk a long chain means the hash clusters at this
    // size; a bigger prime spreads it again.
    if (uint64_t(steps) + 1 <= uint64_t(long_chains) * 4 + 8) return true;
    ++long_chains;
  }
  // Out of memory, a table with room still takes the element on its long chain.
  if (!allocate_level(uint8_t(level + 1))) return !full;
  for (uint32_t e = 0; e < count; ++e) insert(hash(context, e), e);
  return true;
}

void hashed_table_t::unlink_free(uint16_t slot) {
  hashed_table_slot_t &s = slots[slot];
  if (s.next == slot) {
    free_head = none;
  } else {
    slots[s.prev].next = s.next;
    slots[s.next].prev = s.prev;
    if (free_head == slot) free_head = s.prev;
  }
  s.next = none;
  s.prev = none;
}

void hashed_table_t::link_free(uint16_t slot) {
  hashed_table_slot_t &s = slots[slot];
  s.element = none;
  if (free_head == none) {
    s.next = slot;
    s.prev = slot;
    free_head = slot;
    return;
  }
  s.prev = free_head;
  s.next = slots[free_head].next;
  slots[s.next].prev = slot;
  slots[free_head].next = slot;
  if (slot < capacity()) free_head = slot;
}

// Keeps chains close to their home: up to 7 slots forward, then up to 7 back,
// and only then anywhere.
uint16_t hashed_table_t::take_free_near(uint16_t home) {
  uint32_t n = slot_count();
  uint16_t found = none;
  for (uint32_t d = 1; d < 8 && d < n - home; ++d) {
    if (slots[home + d].element == none) {
      found = uint16_t(home + d);
      break;
    }
  }
  if (found == none) {
    uint32_t back = home < 7 ? home : 7;
    for (uint32_t d = 1; d <= back; ++d) {
      if (slots[home - d].element == none) {
        found = uint16_t(home - d);
        break;
      }
    }
  }
  if (found == none) found = free_head;
  unlink_free(found);
  return found;
}

void hashed_table_t::insert(uint32_t hash, uint32_t element) {
  // Capacity stays below the slot count, so a free slot always exists here.
  if (element >= capacity()) VANTOR_FATAL("Failed to insert more elements into hashed_table_t than its limits permit.");
  uint16_t home = uint16_t(hash % slot_count());
  hashed_table_slot_t &h = slots[home];
  if (h.element == none) {
    unlink_free(home);
    h.element = uint16_t(element);
    element_slots[element] = home;
    return;
  }
  // Move the occupant out so that the new element sits in its home slot.
  uint16_t moved = take_free_near(home);
  slots[moved] = h;
  if (h.prev != none) slots[h.prev].next = moved;
  if (h.next != none) slots[h.next].prev = moved;
  element_slots[h.element] = moved;
  if (h.prev != none) {
    // The occupant belonged to another home: this home starts a new chain.
    h.next = none;
  } else {
    h.next = moved;
    slots[moved].prev = home;
  }
  h.prev = none;
  h.element = uint16_t(element);
  element_slots[element] = home;
}

void hashed_table_t::remove(uint32_t element, uint32_t last) {
  uint32_t cap = capacity();
  if (element >= cap || last >= cap || element_slots[element] == none || element_slots[last] == none)
    VANTOR_FATAL("Element outside hashed_table_t.");
  uint16_t at = element_slots[element];
  hashed_table_slot_t &s = slots[at];
  uint16_t freed = at;
  if (s.prev != none) {
    slots[s.prev].next = s.next;
    if (s.next != none) slots[s.next].prev = s.prev;
  } else if (s.next != none) {
    // The head must stay in the home slot: pull the second member into it.
    uint16_t second = s.next;
    hashed_table_slot_t &n = slots[second];
    s.element = n.element;
    s.next = n.next;
    if (n.next != none) slots[n.next].prev = at;
    element_slots[s.element] = at;
    freed = second;
  }
  link_free(freed);
  if (element != last) {
    uint16_t last_slot = element_slots[last];
    slots[last_slot].element = uint16_t(element);
    element_slots[element] = last_slot;
    element_slots[last] = none;
  } else {
    element_slots[element] = none;
  }
}

uint16_t hashed_table_t::chain_head(uint32_t hash) const {
  if (level == 0) return none;
  uint16_t home = uint16_t(hash % slot_count());
  const hashed_table_slot_t &h = slots[home];
  // Free, or a member of another home's chain: nothing hashes here.
  if (h.element == none || h.prev != none) return none;
  return home;
}

}  // namespace vantor
