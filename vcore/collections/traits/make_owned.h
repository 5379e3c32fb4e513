#pragma once

#include <memory>
#include <new>
#include <utility>

namespace vantor {

// std::make_unique without the exception: answers null when there is no
// memory, so the caller fails its request instead of the process aborting.
template <class T, class... args_t>
std::unique_ptr<T> make_owned(args_t &&...args) {
  return std::unique_ptr<T>(new (std::nothrow) T(std::forward<args_t>(args)...));
}

}  // namespace vantor
