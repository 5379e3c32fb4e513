#include <unistd.h>

#include "vcore/ufs/base_directory.h"

namespace vantor {

void normalize_slashes(string &text) {
  for (uint32_t i = 0; i < text.length; ++i)
    if (text.data[i] == '\\') text.data[i] = '/';
}

bool base_directory_from_executable(string &out, const char *executable_path) {
  path_string_t path;
  if (!path.assign(executable_path)) return false;
  uint32_t cut = path.find_last("/bin/");
  if (cut == string::not_found) return false;
  out.clear();
  return out.assign(0, path.data, 0, cut);
}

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
