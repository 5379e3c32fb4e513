/*
 * Prints a generated scanner's fatal message to standard error and exits with 2, showing a
 * trailing flex function name under the scanner's exported prefix.
 */
#include "tools/conv/scrivel/parse/scanner_fatal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vantor {

void scanner_fatal(const char *message, const char *prefix) {
  static const char *const exported[] = {"yy_create_buffer()", "yyensure_buffer_stack()", "yy_scan_buffer()",
                                         "yy_scan_bytes()", "yylex()"};
  size_t length = std::strlen(message);
  for (const char *name : exported) {
    size_t n = std::strlen(name);
    if (length >= n && std::strcmp(message + length - n, name) == 0) {
      // With prefix "scrivel_zox_", a message ending in "yy_scan_bytes()" prints
      // "scrivel_zox__scan_bytes()", because name + 2 drops only the "yy".
      std::fprintf(stderr, "%.*s%s%s\n", int(length - n), message, prefix, name + 2);
      std::exit(2);
    }
  }
  std::fprintf(stderr, "%s\n", message);
  std::exit(2);
}

}  // namespace vantor
