#include <windows.h>

#include "vcore/ufs/base_directory.h"
#include "vcore/unicode/utf.h"

namespace vantor {

bool get_base_directory(string &out) {
  // The system's full path of the running executable, in UTF-16 and with
  // backslashes. Longer paths are cut by the system (it answers the buffer's
  // size), and those would not fit the 256-byte path buffer either.
  wchar_t wide[1024];
  DWORD n = GetModuleFileNameW(nullptr, wide, sizeof wide / sizeof wide[0]);
  if (n == 0 || n >= sizeof wide / sizeof wide[0]) return false;
  static_assert(sizeof(wchar_t) == sizeof(uint16_t), "UTF-16 units");
  string_fixed_t<256> path;
  if (!utf16_to_utf8(path, reinterpret_cast<const uint16_t *>(wide), n)) return false;
  normalize_slashes(path);
  return base_directory_from_executable(out, path.c_str());
}

}  // namespace vantor
