#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "vcore/fatal/fatal_error.h"

namespace vantor {

template <class T>
class array_t;

// Copy policy of an element type: 1 copies, 0 means the type must not be copied
// and any attempt is a failed internal check.
template <class T, int copyable>
struct copy_trait_t;

template <class T>
struct copy_trait_t<T, 1> {
  static void copy(T &destination, const T &source) { destination = source; }
  static void construct(T *destination, const T &source) { new (destination) T(source); }
};

template <class T>
struct copy_trait_t<T, 0> {
  [[noreturn]] static void copy(T &, const T &) { VANTOR_FATAL("Attempt to copy an uncopyable object."); }
  [[noreturn]] static void construct(T *, const T &) { VANTOR_FATAL("Attempt to copy an uncopyable object."); }
  [[noreturn]] static bool array_append_copy(array_t<T> &, const T &) {
    VANTOR_FATAL("Attempt to copy an uncopyable object.");
  }
};

// Types are copyable when C++ lets them be copied; string_dyn_t is not.
template <class T>
inline constexpr int copy_policy_v = std::is_copy_constructible_v<T> ? 1 : 0;

template <class T>
using copy_trait_for_t = copy_trait_t<T, copy_policy_v<T>>;

}  // namespace vantor
