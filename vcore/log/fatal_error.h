#pragma once

namespace vantor {

// Reports a failed internal check as "file(line): function: message" at error
// level, then stops the process with abort(). Bad input never comes here.
[[noreturn]] void fatal_error(const char *message, const char *file, unsigned line,
                              const char *function);

}  // namespace vantor

// `file` is the source path without extension, as messages name it.
#define VANTOR_FATAL(message, file) \
  ::vantor::fatal_error((message), (file), __LINE__, __PRETTY_FUNCTION__)
