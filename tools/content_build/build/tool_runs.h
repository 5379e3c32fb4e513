// The tool's command line, and the files to convert grouped into its runs.
#pragma once

#include <string>
#include <vector>

#include "tools/content_build/build/settings.h"

struct tool_run_t {
  std::string kind;
  std::vector<std::string> files;
  std::vector<std::string> argv;  // the tool, its options, then the files
};

// The tool's command line for files of one kind, without the files.
std::vector<std::string> tool_command(const settings_t &settings, const std::string &kind);

// A run costs a process start, about as much as 50 files of 4 KiB: runs take
// up to about 1,000 files, and are cut smaller when fewer files would leave a
// core without work before the end.
std::vector<tool_run_t> group_runs(const settings_t &settings, const std::vector<std::string> &files, int jobs);
