#pragma once

#include <cstdint>

#include "vcore/collections/arrays/arrays_base_impl.h"
#include "vcore/collections/hashing/hashed_table.h"
#include "vcore/collections/strings/string.h"

namespace vantor {

// Key hash of the string map: h = h * 2 + byte, each byte taken as signed.
uint32_t key_hash(const char *bytes, uint32_t length);

// Interface of the maps from names to a bool. Keys and values are walked
// together in index order; keys are read-only through an iterator because
// changing one would break its place in the index.
class hashed_map_interface_t {
 public:
  struct iterator_t {
    const string_dyn_t *key;
    bool *value;
    void step() {
      ++key;
      ++value;
    }
    iterator_t &operator++() {
      step();
      return *this;
    }
    const iterator_t &operator*() const { return *this; }
    bool operator==(const iterator_t &other) const { return key == other.key; }
  };
  struct const_iterator_t {
    const string_dyn_t *key;
    const bool *value;
    void step() {
      ++key;
      ++value;
    }
    const_iterator_t &operator++() {
      step();
      return *this;
    }
    const const_iterator_t &operator*() const { return *this; }
    bool operator==(const const_iterator_t &other) const { return key == other.key; }
  };

  virtual ~hashed_map_interface_t() = default;
  virtual hashed_map_interface_t *clone() const = 0;
  virtual bool is_empty() const = 0;
  virtual uint32_t count() const = 0;
  virtual bool contains(const char *key) const = 0;
  virtual bool contains(const string &key) const = 0;
  virtual bool *find(const char *key) = 0;
  virtual bool *find(const string &key) = 0;
  virtual const bool *find(const char *key) const = 0;
  virtual const bool *find(const string &key) const = 0;
  virtual iterator_t begin() = 0;
  virtual const_iterator_t begin() const = 0;
  virtual iterator_t end() = 0;
  virtual const_iterator_t end() const = 0;
  // False when the key is present already (the key is then left with the
  // caller) or room cannot be made (the key is handed back).
  virtual bool insert(string_dyn_t &&key, bool value) = 0;
  // Only changes an existing key; false when absent.
  virtual bool set(const char *key, bool value) = 0;
  virtual bool set(const string &key, bool value) = 0;
  virtual bool insert_or_assign(string_dyn_t &&key, bool value) = 0;
  virtual bool remove(const char *key) = 0;
  virtual bool remove(const string &key) = 0;
  // Empties the map keeping the array storage.
  virtual void clear() = 0;
  // Empties the map and gives all storage back.
  virtual void release() = 0;
};

// Map from names to a bool: keys and values in two dense arrays (same index),
// found through a hashed_table_t. At most 45864 keys; owners that may hold
// more keep several maps. Keys are uncopyable, so the map is too.
class hashed_map_t final : public hashed_map_interface_t {
 public:
  static constexpr uint32_t not_found = 0xFFFFFFFFu;

  array_dyn_t<string_dyn_t> keys;
  array_dyn_t<bool> values;
  hashed_table_t table;

  hashed_map_t() = default;
  // Stops the process: the keys cannot be copied.
  hashed_map_t(const hashed_map_t &other);
  hashed_map_t &operator=(const hashed_map_t &) = delete;
  ~hashed_map_t() override = default;

  hashed_map_interface_t *clone() const override;
  bool is_empty() const override { return keys.count == 0; }
  uint32_t count() const override { return keys.count; }
  bool contains(const char *key) const override;
  bool contains(const string &key) const override;
  bool *find(const char *key) override;
  bool *find(const string &key) override;
  const bool *find(const char *key) const override;
  const bool *find(const string &key) const override;
  iterator_t begin() override;
  const_iterator_t begin() const override;
  iterator_t end() override;
  const_iterator_t end() const override;
  bool insert(string_dyn_t &&key, bool value) override;
  bool set(const char *key, bool value) override;
  bool set(const string &key, bool value) override;
  bool insert_or_assign(string_dyn_t &&key, bool value) override;
  bool remove(const char *key) override;
  bool remove(const string &key) override;
  void clear() override;
  void release() override;

  // Index of the key, or not_found; `steps` receives the keys compared.
  uint32_t index_of_key(const char *key, uint32_t length, uint32_t *steps = nullptr) const;

 private:
  bool insert_new(string_dyn_t &&key, bool value, uint32_t steps);
  bool remove_at(uint32_t index);
};

}  // namespace vantor
