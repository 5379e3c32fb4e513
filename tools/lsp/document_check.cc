#include "tools/lsp/document_check.h"

#include "tools/conv/scrivel/mat/mat_parse.h"
#include "tools/conv/scrivel/mat/mat_scanner.h"
#include "tools/conv/scrivel/zox/zox_parse.h"
#include "tools/conv/scrivel/zox/zox_scanner.h"
#include "vcore/ufs/fs_device.h"
#include "vcore/ufs/mem_file.h"

namespace vantor {

namespace {

// The bracketed label of every parse message; the server has no content root.
constexpr std::string_view root_label = "scrivel-lsp";

// Keeps every message posted while it is registered.
class message_capture_t final : public message_handler_t {
 public:
  message_capture_t(std::vector<check_message_t> &into, scan_place_t (*place)()) : into_(into), place_(place) {
    message_lock_acquire();
    message_system->add_handler(this);
    message_lock_release();
  }
  ~message_capture_t() override {
    message_lock_acquire();
    message_system->remove_handler(this);
    message_lock_release();
  }
  message_capture_t(const message_capture_t &) = delete;
  message_capture_t &operator=(const message_capture_t &) = delete;

  void on_message(const message_t &message) override {
    // Messages are posted while the scanner stands on the token that caused
    // them, or on the grammar's lookahead.
    scan_place_t place = place_ != nullptr ? place_() : scan_place_t();
    into_.push_back({place.line, place.first_column, place.last_column, message.level,
                     std::string(message.text.c_str(), message.text.length)});
  }

 private:
  std::vector<check_message_t> &into_;
  scan_place_t (*place_)();
};

// Splits "[root] path(line): text" into line and text; other messages
// (a file the scanner cannot take) stay whole, for the file as a whole. The
// columns stay only when the scanner stood on the message's line.
void split_line(check_message_t &message, std::string_view head) {
  uint32_t place_line = message.line;
  message.line = 0;
  std::string_view text = message.text;
  uint64_t line = 0;
  size_t at = head.size();
  if (text.substr(0, head.size()) == head) {
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && line <= 0xFFFFFFFFu)
      line = line * 10 + uint64_t(text[at++] - '0');
  }
  if (at == head.size() || line > 0xFFFFFFFFu || text.substr(at, 3) != "): ") {
    message.first_column = message.last_column = 0;
    return;
  }
  message.line = uint32_t(line);
  message.text.erase(0, at + 3);
  if (place_line != message.line || message.first_column == 0) message.first_column = message.last_column = 0;
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

scan_place_t (*place_of(text_format_t format))() {
  if (format == text_format_zox) return zox_scanner_place;
  if (format == text_format_mat) return mat_scanner_place;
  return nullptr;
}

void parse_file(text_format_t format, const std::string &path, file_t *file, scan_marks_t *marks) {
  std::string root(root_label);
  if (format == text_format_zox) zox_parse_file(root.c_str(), path.c_str(), file, marks);
  if (format == text_format_mat) mat_parse_file(root.c_str(), path.c_str(), file, marks);
}

void split_lines(const std::string &path, std::vector<check_message_t> &messages) {
  std::string head = "[" + std::string(root_label) + "] " + path + "(";
  for (check_message_t &message : messages) split_line(message, head);
}

}  // namespace

std::vector<check_message_t> check_document(text_format_t format, const std::string &path, std::string_view text,
                                            scan_marks_t *marks) {
  std::vector<check_message_t> messages;
  {
    message_capture_t capture(messages, place_of(format));
    std::unique_ptr<mem_file_t> file = create_mem_file();
    if (file == nullptr || text.size() > mem_file_t::max_size ||
        (!text.empty() && !file->write_direct(text.data(), uint32_t(text.size())))) {
      msg_error("%s: Unable to copy file to memfile.", path.c_str());
    } else {
      parse_file(format, path, file.get(), marks);
    }
  }
  split_lines(path, messages);
  return messages;
}

bool check_disk_file(text_format_t format, const std::string &path, const std::string &file_path, uint64_t max_bytes,
                     std::vector<check_message_t> &messages) {
  std::unique_ptr<file_t> file;
  // A missing file is no message of the tool's: the document is new.
  int error = 0;
  if (system_device == nullptr ||
      (file = system_device->open(file_path.c_str(), open_mode_read_only, &error)) == nullptr ||
      file->get_size() > max_bytes)
    return false;
  {
    message_capture_t capture(messages, place_of(format));
    parse_file(format, path, file.get(), nullptr);
  }
  split_lines(path, messages);
  return true;
}

text_format_t format_of_document(std::string_view path, std::string_view language_id) {
  if (ends_with(path, ".zox")) return text_format_zox;
  if (ends_with(path, ".mat")) return text_format_mat;
  if (language_id == "zox") return text_format_zox;
  if (language_id == "mat") return text_format_mat;
  return text_format_none;
}

}  // namespace vantor
