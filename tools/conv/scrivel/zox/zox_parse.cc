#include "tools/conv/scrivel/zox/zox_parse.h"

#include "tools/conv/scrivel/parse/parse_whole_file.h"
#include "vcore/log/fatal_error.h"
#include "tools/conv/scrivel/zox/zox_grammar.h"
#include "tools/conv/scrivel/zox/zox_scanner.h"

namespace vantor {

namespace {

void start_zox_scanner(char *bytes, uint32_t length) { scrivel_zox__scan_buffer(bytes, size_t(length) + 2); }

constexpr text_format_parser_t unit_text = {zox_scanner_max_bytes, false, start_zox_scanner, scrivel_zox_parse,
                                            zox_scanner_reset};

}  // namespace

bool zox_parse_file(const char *root, const char *path, file_t *file) {
  if (file == nullptr) VANTOR_FATAL("no file to parse");
  return parse_whole_file(unit_text, root, path, file);
}

}  // namespace vantor
