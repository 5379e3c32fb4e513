#include "vcore/log/console_write.h"

namespace vantor {

// A terminal here takes the bytes as they are.
void console_write_line(FILE *stream, const char *prefix, const char *text) {
  std::fprintf(stream, "%s%s\r\n", prefix, text);
}

}  // namespace vantor
