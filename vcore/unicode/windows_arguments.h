// A program's command line on Windows is one string that the started
// program splits again: each argument quoted as the C runtime's parser
// (CommandLineToArgvW) reads it back, where backslashes count only before a
// quote. Included by Windows sources only.
#pragma once

#include <string>

namespace vantor {

inline void append_windows_argument(std::wstring &line, const std::wstring &argument) {
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace vantor
