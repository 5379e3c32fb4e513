#include "tools/conv/scrivel/zox/zox_parse.h"

#include <cinttypes>
#include <cstdint>
#include <cstdlib>

#include "tools/conv/scrivel/parse/parse_context.h"
#include "tools/conv/scrivel/zox/zox_grammar.h"
#include "tools/conv/scrivel/zox/zox_scanner.h"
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

bool zox_parse_file(const char *root, const char *path, file_t *file) {
  if (file == nullptr) VANTOR_FATAL("no file to parse", "tools/conv/scrivel/zox/zox_parse");
  uint64_t size = file->get_size();
  // The scanner counts in int and adds two end bytes, so that is the real limit.
  if (size > zox_scanner_max_bytes) {
    msg_error("The file '%s' is bigger than we can handle: size %" PRIu64 ".", path, size);
    return false;
  }

  uint32_t length = static_cast<uint32_t>(size);
  file_bytes_t bytes;
  if (length != 0) {
    bytes.data = static_cast<char *>(std::malloc(length));
    io_request_t request = bytes.data != nullptr ? file->read_request(bytes.data, length, 0, 1) : nullptr;
    if (request == nullptr || !file->wait(request)) {
      msg_error("error reading from file %s", path);
      return false;
    }
  }

  parse_context_t context(root, path);
  static const char no_bytes[1] = {0};
  scrivel_zox__scan_bytes(length != 0 ? bytes.data : no_bytes, static_cast<int>(length));
  int result = scrivel_zox_parse(context);
  zox_scanner_reset();
  return result == 0 && !context.had_error;
}

}  // namespace vantor
