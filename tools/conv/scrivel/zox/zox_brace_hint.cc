#include "tools/conv/scrivel/zox/zox_brace_hint.h"

#include <cstdint>

namespace vantor {

namespace {

// The pattern as a set of automaton positions, run over the text one byte at a
// time, so the look never needs more memory than these bits whatever the length.
enum : uint32_t {
  between = 1u << 0,       // between skippable items, or at the start
  line_comment = 1u << 1,  // inside "#..." or "//...": may end at any byte
  slash = 1u << 2,         // read the "/" that may open a comment
  block = 1u << 3,         // inside "/*...", waiting for "*/"
  block_star = 1u << 4,    // inside "/*..." right after a '*'
  plain = 1u << 5,         // in the plain run
  colon = 1u << 6,         // after the plain run and one ':'
  plain_after_colon = 1u << 7,
};

// Adds the positions reachable without reading a byte.
uint32_t close(uint32_t set) {
  if (set & line_comment) set |= between;
  if (set & between) set |= plain;
  if (set & colon) set |= plain_after_colon;
  return set;
}

}  // namespace

bool zox_brace_hint(const char *text, size_t length) {
  uint32_t set = close(between);
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t next = 0;
    if (set & between) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        next |= between;
      else if (c == '#')
        next |= line_comment;
      else if (c == '/')
        next |= slash;
    }
    if ((set & line_comment) && c != '\n') next |= line_comment;
    if (set & slash) {
      if (c == '/')
        next |= line_comment;
      else if (c == '*')
        next |= block;
    }
    if ((set & block) && c != '\n') next |= c == '*' ? block | block_star : block;
    if ((set & block_star) && c == '/') next |= between;
    if (set & plain) {
      if (c == '{') return true;
      if (c == ':')
        next |= colon;
      else if (c != '"')
        next |= plain;
    }
    if ((set & colon) && c == ':') return true;
    if (set & plain_after_colon) {
      if (c == '{') return true;
      if (c != '"' && c != ':') next |= plain_after_colon;
    }
    set = close(next);
    if (set == 0) return false;
  }
  return false;
}

}  // namespace vantor
