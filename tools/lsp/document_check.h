#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/conv/scrivel/options.h"
#include "tools/conv/scrivel/parse/scan_marks.h"
#include "vcore/log/message.h"

namespace vantor {

// One message of the tool about a document.
struct check_message_t {
  uint32_t line = 0;  // the tool's line, from 1; 0 for the file as a whole
  // The bytes, from 1, of the token the scanner had matched when the
  // message came, when it lies on the message's line; 0 when not known.
  uint32_t first_column = 0;
  uint32_t last_column = 0;
  message_level_t level = msg_level_error;
  std::string text;  // what follows "[root] path(line): " in the tool's line
};

// Checks `text` with the tool's own parse entry for `format` and answers
// every message it posted, in order. `path` names the document in those
// messages. Not re-entrant: the scanners' state is process-wide.
// `marks`, when set, is told what the scanner and the grammar read.
std::vector<check_message_t> check_document(text_format_t format, const std::string &path, std::string_view text,
                                            scan_marks_t *marks = nullptr);

// Checks the bytes of the file at `file_path` on disk, as the tool reads
// them; messages name `path` as check_document's do. False, with no
// messages, when the file cannot be opened (a document not saved yet) or
// holds more than `max_bytes`.
bool check_disk_file(text_format_t format, const std::string &path, const std::string &file_path, uint64_t max_bytes,
                     std::vector<check_message_t> &messages);

// The format a document is in, from its path's extension (".zox", ".mat")
// or else from the client's language id ("zox", "mat").
text_format_t format_of_document(std::string_view path, std::string_view language_id);

}  // namespace vantor
