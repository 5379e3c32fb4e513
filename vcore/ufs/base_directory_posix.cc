#include <unistd.h>

#include "vcore/ufs/base_directory.h"

namespace vantor {

bool get_base_directory(string &out) {
  // The kernel gives the resolved path of the running executable; one that does
  // not fit the 256-byte path buffer fails like an unconvertible one.
  char buffer[512];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0 || n >= 256) return false;
  buffer[n] = 0;
  return base_directory_from_executable(out, buffer);
}

}  // namespace vantor
