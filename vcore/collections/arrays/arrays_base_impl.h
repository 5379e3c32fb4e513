/*
 * Growable arrays of T behind one abstract base. array_t keeps the data pointer and count and does
 * all the element work, while each subclass supplies the storage through capacity and reserve.
 * array_dyn_t owns a heap block that it reallocates, moving the elements into it; array_inplace_t
 * points data at a buffer inside the object and refuses to grow past N. Elements live in [data,
 * data + count) and the slots beyond are raw storage, so appends build in place with placement new
 * and removals run destructors by hand. Index and address errors stop the process through
 * VANTOR_FATAL, while a failed growth is answered with false or null.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "vcore/collections/traits/trait_copy.h"
#include "vcore/fatal/fatal_error.h"

namespace vantor {

// One interface over heap and in-place storage: functions take array_t<T>&,
// callers choose the storage. Every index and address handed in is checked.
template <class T>
class array_t {
 public:
  // Always the start of the storage, or null for an array_dyn_t that has none; subclasses set it
  // and the base only reads and indexes it.
  T *data = nullptr;
  // Each of data[0..count) is a built element; none beyond it is.
  uint32_t count = 0;

  virtual ~array_t() = default;
  virtual void clear() { destroy_all(); }
  virtual void shrink_to_fit() {}
  virtual uint32_t capacity() const = 0;
  // The base allocates nothing, so a request either fits the current capacity or fails;
  // array_dyn_t overrides this to allocate.
  virtual bool reserve(uint32_t n) { return n <= capacity(); }
  virtual bool reserve_more(uint32_t n) {
    if (n == 0) return true;
    // The sum is taken in 64 bits so that count + n cannot wrap the 32-bit count: count 0xFFFFFFF0
    // with n 0x20 is refused.
    if (uint64_t(count) + n > 0xFFFFFFFFu) return false;
    return reserve(count + n);
  }

  bool empty() const { return count == 0; }
  T *begin() { return data; }
  T *end() { return data + count; }
  const T *begin() const { return data; }
  const T *end() const { return data + count; }

  T *element_at(uint32_t i) {
    if (i >= count) VANTOR_FATAL("Index outside array boundaries.");
    return data + i;
  }
  const T *element_at(uint32_t i) const {
    if (i >= count) VANTOR_FATAL("Index outside array boundaries.");
    return data + i;
  }
  T &operator[](uint32_t i) {
    if (i >= count) VANTOR_FATAL("Index outside array boundaries.");
    return data[i];
  }
  const T &operator[](uint32_t i) const {
    if (i >= count) VANTOR_FATAL("Index outside array boundaries.");
    return data[i];
  }

  // Index of an element given by its address; null or foreign addresses stop.
  uint32_t index_of(const T *element) const {
    if (element == nullptr || data == nullptr || element < data || element >= data + count)
      VANTOR_FATAL("Iterator outside array boundaries.");
    return uint32_t(element - data);
  }

  // Removes element i keeping the order of the rest.
  void remove(uint32_t i) {
    if (i >= count) VANTOR_FATAL("Index outside array boundaries.");
    // Each later element is move-assigned one place down, then the duplicate left in the last slot
    // is destroyed, so nothing is constructed.
    for (uint32_t k = i; k + 1 < count; ++k) data[k] = std::move(data[k + 1]);
    data[count - 1].~T();
    --count;
  }

  // Moves the last element into place i; answers the address before i so a
  // loop that removes while iterating goes on with the moved-in element.
  T *remove_fast(uint32_t i) {
    if (i >= count) VANTOR_FATAL("Index outside array boundaries.");
    // Moving an element onto itself is skipped when i is already the last.
    if (i + 1 != count) data[i] = std::move(data[count - 1]);
    data[count - 1].~T();
    --count;
    // The address is computed in integers so that a caller's ++ lands back on slot i, which now
    // holds the former last element.
    return reinterpret_cast<T *>(reinterpret_cast<uintptr_t>(data + i) - sizeof(T));
  }

  T *move_in(uint32_t i, T &&value) {
    if (i >= count) VANTOR_FATAL("Index outside array boundaries.");
    data[i] = std::move(value);
    return data + i;
  }
  T *copy_in(uint32_t i, const T &value) {
    if (i >= count) VANTOR_FATAL("Index outside array boundaries.");
    copy_trait_for_t<T>::copy(data[i], value);
    return data + i;
  }

  bool append(T &&value) {
    if (!reserve_more(1)) return false;
    new (data + count) T(std::move(value));
    ++count;
    return true;
  }
  bool append(const T &value) {
    // With copy policy 0, copy_trait_t<T, 0>::array_append_copy decides how the copy is made, or
    // whether it is made at all.
    if constexpr (copy_policy_v<T> == 0) {
      return copy_trait_t<T, 0>::array_append_copy(*this, value);
    } else {
      if (!reserve_more(1)) return false;
      new (data + count) T(value);
      ++count;
      return true;
    }
  }
  // Appends a default-built element and answers its address, or null.
  T *append_new() {
    if (!reserve_more(1)) return nullptr;
    new (data + count) T();
    return data + count++;
  }

  void append_block_copy_or_abort(const array_t &other) {
    // Appending an array to itself is refused outright, and so is a growth that fails; both stop
    // the process instead of answering false.
    if (&other == this || !reserve_more(other.count)) VANTOR_FATAL("Failed to append_block_copy array.");
    for (uint32_t k = 0; k < other.count; ++k) {
      // The targets are raw slots past count, so elements are constructed through the copy trait
      // rather than assigned.
      copy_trait_for_t<T>::construct(data + count, other.data[k]);
      ++count;
    }
  }

 protected:
  // Destroys from the back, so count equals the number of live elements at every step; the storage
  // stays.
  void destroy_all() {
    while (count > 0) data[--count].~T();
  }
  // Builds the copies after the current count, so callers empty the array first; a capacity that
  // cannot be reached stops the process.
  void copy_elements_from(const array_t &other) {
    if (other.count == 0) return;
    if (!reserve(other.count)) VANTOR_FATAL("Failed to append_block_copy array.");
    for (uint32_t k = 0; k < other.count; ++k) {
      copy_trait_for_t<T>::construct(data + count, other.data[k]);
      ++count;
    }
  }
};

// Heap storage that grows by doubling.
template <class T>
class array_dyn_t : public array_t<T> {
 public:
  uint32_t allocated = 0;  // capacity in elements

  array_dyn_t() = default;
  // Starts with no storage, and reserve from zero gives exactly other.count, so the copy's
  // capacity is the source's count.
  array_dyn_t(const array_dyn_t &other) : array_t<T>() { this->copy_elements_from(other); }
  array_dyn_t(array_dyn_t &&other) noexcept { take(other); }
  array_dyn_t &operator=(const array_dyn_t &other) {
    if (this != &other) {
      // clear also frees the old block, so the copy starts from no storage.
      clear();
      this->copy_elements_from(other);
    }
    return *this;
  }
  array_dyn_t &operator=(array_dyn_t &&other) noexcept {
    if (this != &other) {
      clear();
      take(other);
    }
    return *this;
  }
  ~array_dyn_t() override { clear(); }

  // Unlike the base clear, this also returns the heap block and leaves the capacity at 0.
  void clear() override {
    this->destroy_all();
    ::operator delete(this->data, std::align_val_t(alignof(T)));
    this->data = nullptr;
    allocated = 0;
  }
  void shrink_to_fit() override {
    // An exact fit is left alone, and an empty array frees its block; otherwise one relocation to
    // exactly count.
    if (allocated == this->count) return;
    if (this->count == 0) {
      clear();
      return;
    }
    relocate(this->count);
  }
  uint32_t capacity() const override { return allocated; }
  bool reserve(uint32_t n) override {
    if (n <= allocated) return true;
    // From nothing the new capacity is exactly n; otherwise it doubles from the current capacity
    // until n fits: capacity 3 asked for 13 goes 6, 12, 24.
    uint64_t grown = allocated == 0 ? n : allocated;
    while (grown < n) grown *= 2;
    // The limit is on bytes: the block's size must fit in 32 bits, so for 48-byte elements any
    // capacity above 89478485 is refused.
    if (grown > 0xFFFFFFFFull / sizeof(T)) return false;
    return relocate(uint32_t(grown));
  }

 private:
  // Steals the block and leaves other empty but usable; callers release this array's own storage
  // first.
  void take(array_dyn_t &other) {
    this->data = other.data;
    this->count = other.count;
    allocated = other.allocated;
    other.data = nullptr;
    other.count = 0;
    other.allocated = 0;
  }
  // Move-builds each element into the new block and ends the old one; if allocation fails nothing
  // has changed and the answer is false.
  bool relocate(uint32_t new_capacity) {
    T *fresh =
        static_cast<T *>(::operator new(size_t(new_capacity) * sizeof(T), std::align_val_t(alignof(T)), std::nothrow));
    if (fresh == nullptr) return false;
    for (uint32_t k = 0; k < this->count; ++k) {
      new (fresh + k) T(std::move(this->data[k]));
      this->data[k].~T();
    }
    ::operator delete(this->data, std::align_val_t(alignof(T)));
    this->data = fresh;
    allocated = new_capacity;
    return true;
  }
};

// Storage of N elements inside the object; it never grows.
template <class T, uint32_t N>
class array_inplace_t : public array_t<T> {
 public:
  // data points into this object's own buffer, so the copy constructor delegates here; a
  // member-wise copy would leave data aimed at the source's storage.
  array_inplace_t() { this->data = reinterpret_cast<T *>(storage); }
  array_inplace_t(const array_inplace_t &other) : array_inplace_t() { this->copy_elements_from(other); }
  array_inplace_t &operator=(const array_inplace_t &other) {
    if (this != &other) {
      this->destroy_all();
      this->copy_elements_from(other);
    }
    return *this;
  }
  ~array_inplace_t() override { this->destroy_all(); }
  uint32_t capacity() const override { return N; }

 private:
  // Raw aligned bytes: elements exist in them only after appends and until destroy_all or a
  // removal ends them.
  alignas(T) unsigned char storage[sizeof(T) * N];
};

}  // namespace vantor
