/*
 * Turns a failure count into an exit code: negative counts give 1, and counts above 255 give 255.
 */
#include "tools/conv/scrivel/tool.h"

namespace vantor {

int exit_code_from_failures(int32_t failures) {
  if (failures < 0) return 1;
  return failures > 255 ? 255 : failures;
}

}  // namespace vantor
