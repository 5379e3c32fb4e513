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
  if (file == nullptr) VANTOR_FATAL("no file to parse");
  uint64_t size = file->get_size();
  // The scanner counts in int and adds two end bytes, so that is the real limit.
  if (size > zox_scanner_max_bytes) {
    msg_error("The file '%s' is bigger than we can handle: size %" PRIu64 ".", path, size);
    return false;
  }

  // The scanner works in this buffer itself, behind which the two end bytes
  // go, instead of in a copy of it: on 64 MiB of unit text that is one copy
  // and 64 MiB of peak memory less.
  uint32_t length = static_cast<uint32_t>(size);
  file_bytes_t bytes;
  bytes.data = static_cast<char *>(std::malloc(size_t(length) + 2));
  if (bytes.data == nullptr) {
    msg_error("Not enough memory to parse the file '%s': size %" PRIu64 ".", path, size);
    return false;
  }
  if (length != 0) {
    io_request_t request = file->read_request(bytes.data, length, 0);
    if (request == nullptr || !file->wait(request)) {
      msg_error("error reading from file %s", path);
      return false;
    }
  }
  bytes.data[length] = 0;
  bytes.data[length + 1] = 0;

  parse_context_t context(root, path);
  scrivel_zox__scan_buffer(bytes.data, length + 2);
  int result = scrivel_zox_parse(context);
  zox_scanner_reset();
  return result == 0 && !context.had_error;
}

}  // namespace vantor
