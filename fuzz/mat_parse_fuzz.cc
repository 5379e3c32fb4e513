// Material parse entry on any bytes: see text_format_checks.h for what must hold.

#include "fuzz/text_format_checks.h"
#include "tools/conv/scrivel/mat/mat_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string known_good =
      "material: \"walls/brick\" {\n  diffuse: {0.8, 0.45, 0.3}\n  texture[0]: \"t/brick_d.dds\"\n  normalize\n}\n";
  scrivel_fuzz::check_text_format(vantor::mat_parse_file, known_good, data, size);
  return 0;
}
