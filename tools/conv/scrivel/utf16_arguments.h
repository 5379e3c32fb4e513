#pragma once

#include <cstdint>
#include <memory>

#include "vcore/collections/strings/string.h"

namespace vantor {

// UTF-8 copies of a command line that arrives as UTF-16. An argument that does
// not convert is kept as a null pointer: guessing at it could name another
// file, so the file loop counts it as failed, and the command-line module sees
// only the arguments before it, as its own conversion would stop there.
class utf16_arguments_t {
 public:
  // False when the copies cannot be allocated; then there are no arguments.
  bool convert(int count, const uint16_t *const *arguments);

  int argc() const { return count_; }
  const char *const *argv() const { return pointers_.get(); }
  // The arguments before the first one that did not convert.
  int convertible_prefix() const { return prefix_; }

 private:
  int count_ = 0;
  int prefix_ = 0;
  std::unique_ptr<string_dyn_t[]> texts_;
  std::unique_ptr<const char *[]> pointers_;
};

}  // namespace vantor
