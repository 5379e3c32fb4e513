#pragma once

namespace vantor {

// The value of every grammar symbol: the text of the token it starts with,
// cut to 255 bytes and NUL-terminated. The text lives in a ring of slots the
// scanner fills in turn, so the parser moves one pointer per shift and
// reduction instead of 256 bytes (a fifth of the parse of 64 MiB of unit
// text went to those copies). The grammar reads a text at most three text
// tokens after it was scanned; the ring holds the last zox_token_text_slots.
struct token_text_t {
  const char *text;
};

constexpr unsigned zox_token_text_slots = 16;

}  // namespace vantor
