#pragma once

#include <cstdint>

namespace vantor {

// What a piece of text is to the scanner that read it, for an editor's
// highlighting.
enum class token_class_t : uint8_t { keyword, name, number, string, escape, comment, punctuation, invalid };

// What a grammar has read whole, for an editor's outline.
enum class part_kind_t : uint8_t {
  unit_type,  // a unit's type name
  unit_name,  // a unit's name
  unit,       // a whole unit, from its type to its closing brace
  attribute,  // a whole attribute, from its name to its value's end
  material,   // the whole material block
};

// Where a part lies: lines from 1, columns as bytes from 1, the last one
// the part's last byte.
struct part_span_t {
  uint32_t first_line, first_column, last_line, last_column;
};

// Told of every piece of text a scanner classifies, in order, as pointers
// into the scanned bytes (a piece may hold line ends), and of every part a
// grammar reduces. Only an editor's server sets one; the tool parses with
// none.
class scan_marks_t {
 public:
  virtual ~scan_marks_t() = default;
  virtual void mark(token_class_t kind, const char *text, uint32_t length) = 0;
  virtual void part(part_kind_t, const part_span_t &) {}
};

}  // namespace vantor
