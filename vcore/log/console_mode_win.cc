/*
 * Flushes both standard streams first, then switches them to binary mode so later bytes pass
 * unchanged.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "vcore/log/console_mode.h"

namespace vantor {

void console_set_binary() {
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace vantor
