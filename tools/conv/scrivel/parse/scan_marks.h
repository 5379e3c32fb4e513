#pragma once

#include <cstdint>

namespace vantor {

// What a piece of text is to the scanner that read it, for an editor's
// highlighting.
enum class token_class_t : uint8_t { keyword, name, number, string, escape, comment, punctuation, invalid };

// Told of every piece of text a scanner classifies, in order, as pointers
// into the scanned bytes. A piece may hold line ends. Only an editor's
// server sets one; the tool scans with none.
class scan_marks_t {
 public:
  virtual ~scan_marks_t() = default;
  virtual void mark(token_class_t kind, const char *text, uint32_t length) = 0;
};

}  // namespace vantor
