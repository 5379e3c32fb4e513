#pragma once

#include <cstdint>

namespace vantor {

// A slot is free when `element` is none; then next/prev link the free list.
// Otherwise next/prev link the chain of the element's home slot.
struct hashed_table_slot_t {
  uint16_t next;
  uint16_t prev;
  uint16_t element;
};
static_assert(sizeof(hashed_table_slot_t) == 6, "slot records are three 16-bit fields");

// Hash index over an owner's dense element arrays: maps a 32-bit hash to an
// element index. Keys and values stay with the owner, which also does lookups
// (walk from chain_head(hash) along `next`, comparing its own keys).
class hashed_table_t final {
 public:
  static constexpr uint16_t none = 0xFFFF;
  static constexpr uint32_t level_count = 14;
  static constexpr uint32_t max_elements = 45864;
  static const uint16_t level_slots[level_count];
  static const uint16_t level_capacity[level_count];

  using element_hash_t = uint32_t (*)(const void *context, uint32_t element);

  uint16_t *element_slots = nullptr;  // one per element index up to the capacity
  hashed_table_slot_t *slots = nullptr;
  uint16_t free_head = none;
  uint8_t level = 0;
  uint8_t long_chains = 0;

  hashed_table_t() = default;
  hashed_table_t(const hashed_table_t &other);
  hashed_table_t &operator=(const hashed_table_t &) = delete;
  ~hashed_table_t();

  uint32_t slot_count() const { return level_slots[level]; }
  uint32_t capacity() const { return level_capacity[level]; }

  // Called by the owner before it adds an element; `steps` is the number of
  // keys the lookup of the new key compared. False when the table is full and
  // cannot grow for want of memory: the element must not be added.
  bool grow_if_necessary(uint32_t count, uint32_t steps, element_hash_t hash, const void *context);
  // Places an element that the owner has just appended.
  void insert(uint32_t hash, uint32_t element);
  // Removes `element`; the owner moves its element `last` into that index.
  void remove(uint32_t element, uint32_t last);
  // First slot of the chain for `hash`, or none when the chain is empty.
  uint16_t chain_head(uint32_t hash) const;
  // Frees the storage and goes back to level 0.
  void reset();

 private:
  // False, with the table unchanged, when its arrays cannot be allocated.
  bool allocate_level(uint8_t new_level);
  void unlink_free(uint16_t slot);
  uint16_t take_free_near(uint16_t home);
  void link_free(uint16_t slot);
};

}  // namespace vantor
