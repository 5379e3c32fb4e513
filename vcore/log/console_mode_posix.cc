#include "vcore/log/console_mode.h"

namespace vantor {

// The C library here has no text mode: the streams already write bytes.
void console_set_binary() {}

}  // namespace vantor
