#include "tools/lsp/message_framing.h"

#include <string_view>

#include "tools/lsp/client_stream.h"

namespace vantor {

namespace {

constexpr size_t read_chunk = 65536;

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The value of the last "Content-Length:" in the header block (any case,
// anywhere on a line, so that junk before a header is skipped over); false
// when there is none or it is not a number.
bool content_length(std::string_view header, uint64_t &length) {
  constexpr std::string_view name = "content-length:";
  size_t found = std::string_view::npos;
  for (size_t at = 0; at + name.size() <= header.size(); ++at) {
    size_t i = 0;
    while (i < name.size() && lower(header[at + i]) == name[i]) ++i;
    if (i == name.size()) found = at;
  }
  if (found == std::string_view::npos) return false;
  size_t at = found + name.size();
  while (at < header.size() && (header[at] == ' ' || header[at] == '\t')) ++at;
  size_t digits = at;
  length = 0;
  while (at < header.size() && header[at] >= '0' && header[at] <= '9') {
    if (length > (uint64_t(1) << 50)) return false;
    length = length * 10 + uint64_t(header[at++] - '0');
  }
  if (at == digits) return false;
  while (at < header.size() && (header[at] == ' ' || header[at] == '\t')) ++at;
  return at == header.size() || header[at] == '\r' || header[at] == '\n';
}

}  // namespace

bool message_reader_t::fill() {
  if (ended_) return false;
  size_t before = pending_.size();
  pending_.resize(before + read_chunk);
  size_t got = 0;
  bool ok = client_stream_read(pending_.data() + before, read_chunk, got);
  pending_.resize(before + (ok ? got : 0));
  if (!ok || got == 0) ended_ = true;
  return !ended_;
}

bool message_reader_t::more_waiting() const {
  return pending_.find("\r\n\r\n") != std::string::npos || (!ended_ && client_stream_ready());
}

frame_result_t message_reader_t::read(std::string &body, uint64_t &size) {
  size_t header_end;
  for (;;) {
    header_end = pending_.find("\r\n\r\n");
    if (header_end != std::string::npos) break;
    if (pending_.size() > max_header_bytes) {
      // No header ends here: drop what cannot be one, keeping the bytes that
      // may start the next end of a header.
      pending_.erase(0, pending_.size() - 3);
      return frame_result_t::bad_header;
    }
    if (!fill()) {
      bool blank = pending_.find_first_not_of(" \t\r\n") == std::string::npos;
      pending_.clear();
      return blank ? frame_result_t::end : frame_result_t::cut;
    }
  }
  uint64_t length = 0;
  bool usable = content_length(std::string_view(pending_).substr(0, header_end), length);
  pending_.erase(0, header_end + 4);
  if (!usable) return frame_result_t::bad_header;
  size = length;

  if (length > max_body_bytes_) {
    // Read past the body without keeping it.
    for (uint64_t left = length;;) {
      size_t drop = left < pending_.size() ? size_t(left) : pending_.size();
      pending_.erase(0, drop);
      left -= drop;
      if (left == 0) return frame_result_t::too_big;
      if (!fill()) return frame_result_t::cut;
    }
  }
  // The body goes straight into its own string: no second copy of a large one.
  size_t from_pending = length < pending_.size() ? size_t(length) : pending_.size();
  body.assign(pending_, 0, from_pending);
  pending_.erase(0, from_pending);
  if (pending_.capacity() > 4 * read_chunk) pending_.shrink_to_fit();
  body.resize(size_t(length));
  for (size_t have = from_pending; have < length;) {
    size_t got = 0;
    size_t want = size_t(length) - have < read_chunk ? size_t(length) - have : read_chunk;
    if (ended_ || !client_stream_read(body.data() + have, want, got) || got == 0) {
      ended_ = true;
      return frame_result_t::cut;
    }
    have += got;
  }
  return frame_result_t::message;
}

bool write_message(const std::string &body) {
  std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  return client_stream_write(header.data(), header.size()) && client_stream_write(body.data(), body.size());
}

}  // namespace vantor
