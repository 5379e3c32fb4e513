/*
 * Derives a base directory by cutting an executable path before its last "/bin/", and turns
 * backslashes into slashes in place.
 */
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

}  // namespace vantor
