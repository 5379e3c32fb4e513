#include "vcore/units/token.h"

namespace vantor {

namespace {

// Indexed by digit value; 0 stands for no character.
constexpr char token_alphabet[] = "\0"
                                  "0123456789abcdefghijklmnopqrstuvwxyz_";

}  // namespace

bool token_to_text(string &out, token_t value) {
  uint64_t v = value & ~(uint64_t(1) << 63);
  // Thirteen digits cover every value below 2^63; a zero digit ends the name.
  char text[14];
  uint32_t n = 0;
  while (n < 13) {
    uint32_t digit = uint32_t(v % 38);
    if (digit == 0) break;
    text[n++] = token_alphabet[digit];
    v /= 38;
  }
  text[n] = 0;
  return out.assign(text);
}

}  // namespace vantor
