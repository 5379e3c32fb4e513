#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantor {

// What reading one framed message ("Content-Length: N\r\n\r\n" and N bytes
// of body) brought.
enum class frame_result_t {
  message,     // `body` holds the body
  too_big,     // the body was over the limit and was read past; `size` says how big
  bad_header,  // a header block without a usable Content-Length was dropped
  end,         // the input ended between messages
  cut,         // the input ended or failed inside a message
};

// Reads framed messages from the client stream. Never holds more than the
// body limit plus one header block.
class message_reader_t {
 public:
  static constexpr size_t max_header_bytes = 8192;

  explicit message_reader_t(size_t max_body_bytes) : max_body_bytes_(max_body_bytes) {}
  frame_result_t read(std::string &body, uint64_t &size);
  // True when the next read will not wait: a whole header is here, or the
  // client has sent more.
  bool more_waiting() const;

 private:
  bool fill();
  size_t max_body_bytes_;
  std::string pending_;  // bytes read but not yet used
  bool ended_ = false;
};

// Writes one framed message; false when the client is gone.
bool write_message(const std::string &body);

}  // namespace vantor
