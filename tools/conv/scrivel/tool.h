#pragma once

#include <cstdint>

#include "tools/conv/scrivel/options.h"

namespace vantor {

extern const char *const tool_version;

// The trace file of -trace, in the working folder of the run.
extern const char *const tool_trace_file_name;

// Checks the options, finds the content root and filters every file argument.
// Answers the exit code: 1 for usage errors, else the number of failed files.
int32_t run_tool(int argc, const char *const *argv);

// The parent sees only the low 8 bits of an exit code; 256 failures must not
// read as success.
int exit_code_from_failures(int32_t failures);

}  // namespace vantor
