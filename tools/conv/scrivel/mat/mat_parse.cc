/*
 * Checks a material file by handing one fixed parser description to the shared whole-file parse;
 * the short overload passes no marks.
 */
#include "tools/conv/scrivel/mat/mat_parse.h"

#include "tools/conv/scrivel/mat/mat_grammar.h"
#include "tools/conv/scrivel/mat/mat_scanner.h"
#include "tools/conv/scrivel/parse/parse_whole_file.h"
#include "vcore/fatal/fatal_error.h"

namespace vantor {

namespace {

// Ties the material scanner's size limit, in-place start and reset to the material grammar, so
// that each file starts from fresh scanner state.
constexpr text_format_parser_t material_text = {mat_scanner_max_bytes, true, mat_scanner_start_in_place,
                                                scrivel_material_parse, mat_scanner_reset};

}  // namespace

bool mat_parse_file(const char *root, const char *path, file_t *file) {
  return mat_parse_file(root, path, file, nullptr);
}

bool mat_parse_file(const char *root, const char *path, file_t *file, scan_marks_t *marks) {
  if (file == nullptr) VANTOR_FATAL("no file to parse");
  return parse_whole_file(material_text, root, path, file, marks);
}

}  // namespace vantor
