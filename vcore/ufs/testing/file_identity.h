#pragma once

// Test-only: which file a path names, so that a test can tell a file written
// in place from one replaced by another (a rename over it).

#include <cstdint>
#include <string>

namespace vantor::test {

struct file_identity_t {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const file_identity_t &) const = default;
};

// False when the path names nothing that can be asked.
bool get_file_identity(const std::string &path, file_identity_t &identity);

}  // namespace vantor::test
