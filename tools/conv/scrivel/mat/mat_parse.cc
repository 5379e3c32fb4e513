#include "tools/conv/scrivel/mat/mat_parse.h"

#include <cinttypes>
#include <cstdint>

#include "tools/conv/scrivel/mat/mat_grammar.h"
#include "tools/conv/scrivel/mat/mat_scanner.h"
#include "tools/conv/scrivel/parse/parse_context.h"
#include "vcore/collections/arrays/arrays_base_impl.h"
#include "vcore/log/fatal_error.h"
#include "vcore/log/message.h"

namespace vantor {

bool mat_parse_file(const char *root, const char *path, file_t *file) {
  if (file == nullptr) VANTOR_FATAL("no file to parse", "tools/conv/scrivel/mat/mat_parse");
  uint64_t size = file->get_size();
  byte_buffer_t buffer;
  // The generated scanner counts its buffer in int, and needs room for the
  // two end bytes it adds.
  if (size > mat_scanner_max_bytes || !buffer.reserve(static_cast<uint32_t>(size))) {
    msg_error("[%s] The file '%s' is bigger than we can handle: size %" PRIu64 ".", root, path, size);
    return false;
  }

  uint32_t length = static_cast<uint32_t>(size);
  if (length != 0) {
    io_request_t request = file->read_request(buffer.data, length, 0, 1);
    if (request == nullptr || !file->wait(request)) {
      msg_error("[%s] error reading from file %s", root, path);
      return false;
    }
  }

  parse_context_t context(root, path);
  static const char no_bytes[1] = {0};
  mat_scanner_start(length != 0 ? reinterpret_cast<const char *>(buffer.data) : no_bytes, length);
  int result = scrivel_material_parse(context);
  mat_scanner_reset();
  return result == 0 && !context.had_error;
}

}  // namespace vantor
