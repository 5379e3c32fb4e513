#include "vcore/fatal/fatal_error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vantor {

namespace {

void report_to_standard_error(const char *line) { std::fprintf(stderr, "%s\n", line); }

}  // namespace

void (*fatal_report)(const char *line) = report_to_standard_error;

void fatal_error(const char *message, const char *file, unsigned line, const char *function) {
  // The extension is cut: "vcore/ufs/mem_file.cc" reports as "vcore/ufs/mem_file".
  const char *name = std::strrchr(file, '/');
  const char *dot = std::strrchr(name != nullptr ? name : file, '.');
  int file_length = dot != nullptr ? int(dot - file) : int(std::strlen(file));
  // A fixed buffer: the process is failing, and may be out of memory.
  char text[1024];
  std::snprintf(text, sizeof text, "%.*s(%u): %s: %s", file_length, file, line, function, message);
  fatal_report(text);
  // The process stops without unwinding; make sure the report is out first.
  std::fflush(stdout);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vantor
