#pragma once

#include <cstdio>

namespace vantor {

// Writes one message line, "<prefix><text>\r\n", to standard output or
// standard error. Where the stream is a console that takes UTF-16 (Windows),
// the line goes to it as UTF-16, so that it reads the same whatever the
// console's code page; a stream that is redirected gets the UTF-8 bytes as
// they are.
void console_write_line(FILE *stream, const char *prefix, const char *text);

}  // namespace vantor
