/*
 * Checks a unit text file through the shared whole-file driver, given the zox scanner and grammar;
 * the form without marks passes null for them.
 */
#include "tools/conv/scrivel/zox/zox_parse.h"

#include "tools/conv/scrivel/parse/parse_whole_file.h"
#include "tools/conv/scrivel/zox/zox_grammar.h"
#include "tools/conv/scrivel/zox/zox_scanner.h"
#include "vcore/fatal/fatal_error.h"

namespace vantor {

namespace {

// Passed in this order: the scanner's byte limit, a flag, the in-place scan start, the grammar,
// and the scanner reset.
constexpr text_format_parser_t unit_text = {zox_scanner_max_bytes, false, zox_scanner_start_in_place, scrivel_zox_parse,
                                            zox_scanner_reset};

}  // namespace

bool zox_parse_file(const char *root, const char *path, file_t *file) {
  return zox_parse_file(root, path, file, nullptr);
}

bool zox_parse_file(const char *root, const char *path, file_t *file, scan_marks_t *marks) {
  if (file == nullptr) VANTOR_FATAL("no file to parse");
  return parse_whole_file(unit_text, root, path, file, marks);
}

}  // namespace vantor
