/*
 * Copies between files block by block, waiting on each read and write request before the next one
 * starts. fs_copy_file wraps this with rewinding, and fs_copy_file_atomic adds commit or cancel.
 * read_lines loads a whole file and splits it at LF into lines. Copy failures are reported with
 * the file's name, its position and the chunk size.
 */
#include "vcore/ufs/fs_copy.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "vcore/log/message.h"

namespace vantor {

namespace {

// `what` is "reading" or "writing"; the position is the file's own.
bool report_block_failure(const char *what, const file_t &file, uint32_t chunk) {
  display_name_t display;
  describe_file(display, &file);
  msg_error("[fs_copy] error %s block: %s @ %" PRIu64 " (chunk size %zu)", what, display.c_str(), file.position,
            size_t(chunk));
  return false;
}

// A line whose copy cannot be stored fails the read, rather than reading as
// an empty line.
bool append_line(array_t<string_dyn_t> &lines, const char *text) {
  string_dyn_t line;
  return line.assign(text) && lines.append(std::move(line));
}

}  // namespace

bool fs_copy(file_t &target, file_t &source) {
  uint8_t block[fs_copy_block_bytes];
  uint64_t offset = source.position;
  // The copy runs from the source's position to its size through a local offset, so the source's
  // own position never moves.
  uint64_t remaining = source.get_size() - source.position;
  while (remaining != 0) {
    uint32_t chunk = remaining > fs_copy_block_bytes ? fs_copy_block_bytes : uint32_t(remaining);
    io_request_t request = source.read_request(block, chunk, offset);
    if (request == nullptr || !source.wait(request)) return report_block_failure("reading", source, chunk);
    // The target's position advances only after a block has been written, so on failure it marks
    // the end of the last whole block.
    request = target.write_request(block, chunk, target.position);
    if (request == nullptr || !target.wait(request)) return report_block_failure("writing", target, chunk);
    remaining -= chunk;
    offset += chunk;
    target.position += chunk;
  }
  return true;
}

bool fs_copy_file(file_t *target, file_t *source) {
  if (source == nullptr) {
    msg_error("[fs_copy] incorrect source file!");
    return false;
  }
  if (target == nullptr) {
    msg_error("[fs_copy] incorrect destination file!");
    return false;
  }
  source->position = 0;
  target->position = 0;
  if (!fs_copy(*target, *source)) {
    msg_error("[fs_copy] failed to copy files!");
    return false;
  }
  source->position = 0;
  target->position = 0;
  return true;
}

bool fs_copy_file_atomic(file_t *target, file_t *source) {
  if (!fs_copy_file(target, source)) {
    // A failed copy cancels the target, so the file it would replace stays as it was.
    if (target != nullptr) target->cancel();
    return false;
  }
  return target->commit();
}

bool read_lines(array_t<string_dyn_t> &lines, file_t &file) {
  lines.clear();
  uint64_t size = file.get_size();
  // read takes a 32-bit count, so files larger than that are refused before any allocation.
  if (size > 0xFFFFFFFFu) return false;
  // size + 1 may need 33 bits; allocate in size_t.
  auto *text = static_cast<char *>(std::malloc(size_t(size) + 1));
  if (text == nullptr) return false;
  if (!file.read(text, uint32_t(size))) {
    std::free(text);
    return false;
  }
  text[size] = 0;
  bool ok = true;
  char *line_start = text;
  for (uint64_t i = 0; i < size && ok; ++i) {
    // Zeroing a CR ends the line's text there, so anything after it up to the LF is dropped.
    if (text[i] == '\r') {
      text[i] = 0;
    } else if (text[i] == '\n') {
      text[i] = 0;
      ok = append_line(lines, line_start);
      line_start = text + i + 1;
    }
  }
  // A last line without an LF is kept only if it is not empty: "abc\n" gives one line, and "\r"
  // gives none.
  if (ok && line_start[0] != 0) ok = append_line(lines, line_start);
  // On failure, any lines appended so far are dropped, so the caller gets none.
  if (!ok) lines.clear();
  std::free(text);
  return ok;
}

}  // namespace vantor
