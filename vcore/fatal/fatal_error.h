#pragma once

namespace vantor {

// Reports a failed internal check as "file(line): function: message" at error
// level, then stops the process with abort(). Bad input never comes here.
// `file` may carry folders and an extension; the report names it without the
// extension, as every report of this code base does.
[[noreturn]] void fatal_error(const char *message, const char *file, unsigned line, const char *function);

// Where the report line goes. The message system puts itself here when it is
// linked in; without it the line goes straight to standard error. Lets the
// collections, which sit below the message system, stop the process.
extern void (*fatal_report)(const char *line);

}  // namespace vantor

// The source path comes from __FILE__, with the build's source folder mapped
// away by the compiler (-ffile-prefix-map).
#define VANTOR_FATAL(message) ::vantor::fatal_error((message), __FILE__, __LINE__, __PRETTY_FUNCTION__)
