#pragma once

namespace vantor {

// A keyword of the material format: what it takes, as the material grammar
// has it, and a snippet of it with a value of that shape.
struct material_keyword_t {
  const char *name;
  const char *shape;
  const char *snippet;
};

extern const material_keyword_t material_keywords[23];

}  // namespace vantor
