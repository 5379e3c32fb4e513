#include "tools/conv/scrivel/parse/parse_whole_file.h"

#include <cinttypes>
#include <cstdlib>

#include "vcore/log/message.h"

namespace vantor {

namespace {

// Owns the file's bytes for the length of one parse.
struct file_bytes_t {
  char *data = nullptr;
  ~file_bytes_t() { std::free(data); }
};

}  // namespace

bool parse_whole_file(const text_format_parser_t &format, const char *root, const char *path, file_t *file,
                      scan_marks_t *marks) {
  // Material messages carry the root in brackets; unit text messages do not.
  path_string_t tag;
  if (format.messages_name_root) tag.format("[%s] ", root);
  uint64_t size = file->get_size();
  // The scanners count in int and add two end bytes, so that is the real limit.
  if (size > format.max_bytes) {
    msg_error("%sThe file '%s' is bigger than we can handle: size %" PRIu64 ".", tag.c_str(), path, size);
    return false;
  }

  // The scanner works in this buffer itself, behind which the two end bytes
  // go, instead of in a copy of it: on 64 MiB of unit text that is one copy
  // and 64 MiB of peak memory less.
  uint32_t length = static_cast<uint32_t>(size);
  file_bytes_t bytes;
  bytes.data = static_cast<char *>(std::malloc(size_t(length) + 2));
  if (bytes.data == nullptr) {
    msg_error("%sNot enough memory to parse the file '%s': size %" PRIu64 ".", tag.c_str(), path, size);
    return false;
  }
  if (length != 0) {
    io_request_t request = file->read_request(bytes.data, length, 0);
    if (request == nullptr || !file->wait(request)) {
      msg_error("%serror reading from file %s", tag.c_str(), path);
      return false;
    }
  }
  bytes.data[length] = 0;
  bytes.data[length + 1] = 0;

  parse_context_t context(root, path);
  context.marks = marks;
  format.start_scanner(bytes.data, length);
  int result = format.parse(context);
  format.reset_scanner();
  return result == 0 && !context.had_error;
}

}  // namespace vantor
