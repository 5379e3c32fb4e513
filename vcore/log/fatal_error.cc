#include "vcore/log/fatal_error.h"

#include <cstdio>
#include <cstdlib>

#include "vcore/log/message.h"

namespace vantor {

void fatal_error(const char *message, const char *file, unsigned line, const char *function) {
  msg_error("%s(%u): %s: %s", file, line, function, message);
  // The process stops without unwinding; make sure the report is out first.
  std::fflush(stdout);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vantor
