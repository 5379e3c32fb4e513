#pragma once

#include <cstdint>

namespace vantor {

// Where the token a scanner matched last lies: lines from 1, columns as
// bytes from 1 within the line it starts on. The messages of a parse name
// only the line; an editor shows the columns.
struct scan_place_t {
  uint32_t line = 0;
  uint32_t first_column = 0;
  uint32_t last_column = 0;  // the token's last byte on its first line
};

}  // namespace vantor
