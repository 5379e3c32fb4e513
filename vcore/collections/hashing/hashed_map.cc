/*
 * Maps string keys to bool values held in two parallel arrays, keys and values, where one index
 * names one entry, together with a chained hash table whose slots hold those indices. A lookup
 * hashes the key bytes, walks the chain from chain_head and compares length first, then bytes.
 * When a new key is added, the number of keys compared is handed to the table so it can decide
 * whether to grow, and hash_of_element lets it rehash entries by index. Removal moves the last
 * entry into the freed index in both arrays and tells the table, so indices stay dense. A null C
 * string is treated as the empty key.
 */
#include "vcore/collections/hashing/hashed_map.h"

#include <cstring>
#include <new>
#include <utility>

#include "vcore/collections/traits/trait_copy.h"

namespace vantor {

namespace {

uint32_t c_length(const char *text) { return text == nullptr ? 0 : uint32_t(std::strlen(text)); }

const char *c_text(const char *text) { return text == nullptr ? "" : text; }

// Callback for the table: the context is the map, so the hash is recomputed from the key stored at
// that index.
uint32_t hash_of_element(const void *context, uint32_t element) {
  const string_dyn_t &key = static_cast<const hashed_map_t *>(context)->keys[element];
  return key_hash(key.data, key.length);
}

}  // namespace

uint32_t key_hash(const char *bytes, uint32_t length) {
  uint32_t h = 0;
  // Each byte is sign-extended before it is added, so bytes of 0x80 and up lower the sum, and the
  // arithmetic wraps unsigned. For "ab": 97, then 97 × 2 + 98 = 292.
  for (uint32_t i = 0; i < length; ++i) h = h * 2 + uint32_t(int32_t(static_cast<signed char>(bytes[i])));
  return h;
}

hashed_map_t::hashed_map_t(const hashed_map_t &other) : hashed_map_interface_t() {
  copy_trait_t<array_dyn_t<string_dyn_t>, 0>::copy(keys, other.keys);
}

// Answers null when the allocation fails.
hashed_map_interface_t *hashed_map_t::clone() const { return new (std::nothrow) hashed_map_t(*this); }

// steps receives the keys compared: up to and including the match, or the whole chain when the key
// is absent and not_found is answered.
uint32_t hashed_map_t::index_of_key(const char *key, uint32_t length, uint32_t *steps) const {
  uint32_t compared = 0;
  uint32_t found = not_found;
  uint16_t slot = table.chain_head(key_hash(key, length));
  while (slot != hashed_table_t::none) {
    uint16_t element = table.slots[slot].element;
    const string_dyn_t &candidate = keys[element];
    ++compared;
    // Lengths are compared first, so memcmp only runs on keys of equal size.
    if (candidate.length == length && std::memcmp(candidate.data, key, length) == 0) {
      found = element;
      break;
    }
    slot = table.slots[slot].next;
  }
  if (steps != nullptr) *steps = compared;
  return found;
}

bool hashed_map_t::contains(const char *key) const { return index_of_key(c_text(key), c_length(key)) != not_found; }

bool hashed_map_t::contains(const string &key) const { return index_of_key(key.data, key.length) != not_found; }

bool *hashed_map_t::find(const char *key) {
  uint32_t i = index_of_key(c_text(key), c_length(key));
  return i == not_found ? nullptr : values.element_at(i);
}

bool *hashed_map_t::find(const string &key) {
  uint32_t i = index_of_key(key.data, key.length);
  return i == not_found ? nullptr : values.element_at(i);
}

const bool *hashed_map_t::find(const char *key) const {
  uint32_t i = index_of_key(c_text(key), c_length(key));
  return i == not_found ? nullptr : values.element_at(i);
}

const bool *hashed_map_t::find(const string &key) const {
  uint32_t i = index_of_key(key.data, key.length);
  return i == not_found ? nullptr : values.element_at(i);
}

// An empty map has no storage; null + 0 keeps begin and end equal.
hashed_map_t::iterator_t hashed_map_t::begin() {
  if (keys.count == 0) return {nullptr, nullptr};
  return {keys.data, values.data};
}

hashed_map_t::const_iterator_t hashed_map_t::begin() const {
  if (keys.count == 0) return {nullptr, nullptr};
  return {keys.data, values.data};
}

hashed_map_t::iterator_t hashed_map_t::end() {
  if (keys.count == 0) return {nullptr, nullptr};
  return {keys.data + keys.count, values.data + values.count};
}

hashed_map_t::const_iterator_t hashed_map_t::end() const {
  if (keys.count == 0) return {nullptr, nullptr};
  return {keys.data + keys.count, values.data + values.count};
}

bool hashed_map_t::insert_new(string_dyn_t &&key, bool value, uint32_t steps) {
  // The table grows before anything else changes, so a refusal leaves the map untouched and the
  // key still the caller's.
  if (!table.grow_if_necessary(keys.count, steps, &hash_of_element, this)) return false;
  // Hashed before the move, while key still holds the bytes.
  uint32_t hash = key_hash(key.data, key.length);
  if (!keys.append(std::move(key))) return false;
  if (!values.reserve_more(1)) {
    // Hand the key back so the caller and the map are as they were.
    uint32_t last = keys.count - 1;
    key = std::move(keys[last]);
    keys.remove(last);
    return false;
  }
  // Cannot fail, because the slot was reserved above.
  values.append(value);
  // The table learns of the entry only after both arrays hold it at the last index.
  table.insert(hash, keys.count - 1);
  return true;
}

bool hashed_map_t::insert(string_dyn_t &&key, bool value) {
  uint32_t steps = 0;
  // A duplicate is refused and the key is left unmoved.
  if (index_of_key(key.data, key.length, &steps) != not_found) return false;
  return insert_new(std::move(key), value, steps);
}

bool hashed_map_t::insert_or_assign(string_dyn_t &&key, bool value) {
  uint32_t steps = 0;
  uint32_t i = index_of_key(key.data, key.length, &steps);
  if (i != not_found) {
    // An existing key keeps its stored string, and the caller's key is not consumed.
    values[i] = value;
    return true;
  }
  return insert_new(std::move(key), value, steps);
}

bool hashed_map_t::set(const char *key, bool value) {
  bool *slot = find(key);
  // Only existing keys are changed; set never inserts.
  if (slot == nullptr) return false;
  *slot = value;
  return true;
}

bool hashed_map_t::set(const string &key, bool value) {
  bool *slot = find(key);
  if (slot == nullptr) return false;
  *slot = value;
  return true;
}

bool hashed_map_t::remove_at(uint32_t index) {
  // A missing key arrives here as not_found and changes nothing.
  if (index == not_found) return false;
  keys.remove_fast(index);
  values.remove_fast(index);
  // The arrays moved their last element into `index`; the table follows.
  table.remove(index, keys.count);
  return true;
}

bool hashed_map_t::remove(const char *key) { return remove_at(index_of_key(c_text(key), c_length(key))); }

bool hashed_map_t::remove(const string &key) { return remove_at(index_of_key(key.data, key.length)); }

// Removes from the back and keeps both arrays' storage for reuse, whereas release frees it.
void hashed_map_t::clear() {
  while (keys.count > 0) keys.remove(keys.count - 1);
  while (values.count > 0) values.remove(values.count - 1);
  table.reset();
}

void hashed_map_t::release() {
  keys.clear();
  values.clear();
  table.reset();
}

}  // namespace vantor
