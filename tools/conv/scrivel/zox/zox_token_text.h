#pragma once

namespace vantor {

// The value of every grammar symbol: the text of the token it starts with,
// cut to 255 bytes. Plain bytes, so the parser stacks may be moved by memcpy.
struct token_text_t {
  char text[256];
};

}  // namespace vantor
