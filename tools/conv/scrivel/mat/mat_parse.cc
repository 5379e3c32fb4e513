#include "tools/conv/scrivel/mat/mat_parse.h"

#include <cinttypes>
#include <cstdint>
#include <cstdlib>

#include "tools/conv/scrivel/mat/mat_grammar.h"
#include "tools/conv/scrivel/mat/mat_scanner.h"
#include "tools/conv/scrivel/parse/parse_context.h"
#include "vcore/log/fatal_error.h"
#include "vcore/log/message.h"

namespace vantor {

namespace {

// Owns the file's bytes for the length of one parse.
struct file_bytes_t {
  char *data = nullptr;
  ~file_bytes_t() { std::free(data); }
};

}  // namespace

bool mat_parse_file(const char *root, const char *path, file_t *file) {
  if (file == nullptr) VANTOR_FATAL("no file to parse");
  uint64_t size = file->get_size();
  // The generated scanner counts its buffer in int, and needs room for the
  // two end bytes it adds.
  if (size > mat_scanner_max_bytes) {
    msg_error("[%s] The file '%s' is bigger than we can handle: size %" PRIu64 ".", root, path, size);
    return false;
  }

  // Scanned in place, end bytes behind the text: no second copy of the file.
  uint32_t length = static_cast<uint32_t>(size);
  file_bytes_t bytes;
  bytes.data = static_cast<char *>(std::malloc(size_t(length) + 2));
  if (bytes.data == nullptr) {
    msg_error("[%s] Not enough memory to parse the file '%s': size %" PRIu64 ".", root, path, size);
    return false;
  }
  if (length != 0) {
    io_request_t request = file->read_request(bytes.data, length, 0);
    if (request == nullptr || !file->wait(request)) {
      msg_error("[%s] error reading from file %s", root, path);
      return false;
    }
  }
  bytes.data[length] = 0;
  bytes.data[length + 1] = 0;

  parse_context_t context(root, path);
  mat_scanner_start_in_place(bytes.data, length);
  int result = scrivel_material_parse(context);
  mat_scanner_reset();
  return result == 0 && !context.had_error;
}

}  // namespace vantor
