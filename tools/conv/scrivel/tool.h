#pragma once

#include <cstdint>

#include "vcore/collections/strings/string.h"
#include "vcore/ufs/base_directory.h"

namespace vantor {

// Value of -format.
using text_format_t = uint32_t;
constexpr text_format_t text_format_none = 0;
constexpr text_format_t text_format_zox = 1;
constexpr text_format_t text_format_mat = 2;

extern const char *const tool_version;

// Checks the options, finds the content root and filters every file argument.
// Answers the exit code: 1 for usage errors, else the number of failed files.
int32_t run_tool(int argc, const char *const *argv);

// Builds the content-root device and filters every file argument of the
// process's own argument vector; answers the number of failed files.
int32_t run_file_loop(const string &root, text_format_t format, int argc, const char *const *argv);

bool is_directory(const char *path);

// The parent sees only the low 8 bits of an exit code; 256 failures must not
// read as success.
int exit_code_from_failures(int32_t failures);

}  // namespace vantor
