// Unit text parse entry on any bytes: see text_format_checks.h for what must hold.

#include "fuzz/text_format_checks.h"
#include "tools/conv/scrivel/zox/zox_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string known_good =
      "ZoxNunit\n{\n  soldier : units.rifleman\n  {\n    health: 120\n    at: (0, 1.5, -2)\n  }\n}\n";
  scrivel_fuzz::check_text_format(vantor::zox_parse_file, known_good, data, size);
  return 0;
}
