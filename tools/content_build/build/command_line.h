// scrivel-build's own command line: options anywhere, `--` ends them, and
// every usage mistake is one line that says what to do.
#pragma once

#include <map>
#include <string>
#include <vector>

struct command_t {
  bool help = false;
  bool version = false;
  bool explain = false;
  bool dry_run = false;
  bool verbose = false;
  bool watch = false;
  int jobs = 0;           // runs side by side
  bool has_jobs = false;  // -j given; -j 0 is no limit
  int stop_after = 0;     // -k N: stop starting runs once N runs failed; 0: never
  std::map<std::string, std::string> formats;
  bool has_out = false, has_tool = false;
  std::string out, tool;
  std::vector<std::string> operands;
  std::vector<int> operand_at;  // each operand's index in argv
};

// Reads argv; false after saying the mistake (the exit status is then 2).
bool read_command_line(int argc, char **argv, command_t &command);
// The help text (--help) and the version line (--version).
const char *help_text();
