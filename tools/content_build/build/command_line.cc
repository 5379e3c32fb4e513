/*
 * Turns argv into a command_t. Arguments beginning with "--" go to read_long and other dash
 * arguments go to read_short as getopt-style clusters. Everything else, and every argument after
 * "--", becomes an operand recorded with its argv index. Options that take a value may advance the
 * shared index i past the value they consume. Parsing stops at the first mistake, which is
 * reported through say_error with a pointer to --help; help_text() holds the usage text.
 */
#include "tools/content_build/build/command_line.h"

#include <cstdlib>
#include <cstring>

#include "tools/content_build/build/message.h"
#include "tools/content_build/build/settings.h"

namespace {

// Always returns false, so a caller can report and fail in one return statement.
bool mistake(const std::string &text) {
  say_error(text + "; see scrivel-build --help");
  return false;
}

bool read_count(const std::string &option, const std::string &value, int &count) {
  char *end = nullptr;
  long number = std::strtol(value.c_str(), &end, 10);
  // The whole string must be a decimal number from 0 to 1 << 20 (1,048,576). "4" passes, while "",
  // "4x" and "-1" are refused.
  if (value.empty() || *end != '\0' || number < 0 || number > 1 << 20)
    return mistake(option + " " + printable(value) + ": expected a number");
  count = int(number);
  return true;
}

// A long option's value: after '=' or the next argument.
bool long_value(int argc, char **argv, int &i, const std::string &name, const std::string &arg, std::string &value) {
  // An arg longer than name means '=' followed it: "--out=dir" gives "dir", and "--out=" gives an
  // empty value.
  if (arg.size() > name.size()) {
    value = arg.substr(name.size() + 1);
    return true;
  }
  if (i + 1 >= argc) return mistake(name + " needs a value");
  // Consumes the next argument by advancing i, so the main loop does not treat it as an operand.
  value = argv[++i];
  return true;
}

bool read_long(int argc, char **argv, int &i, command_t &command) {
  std::string arg = argv[i];
  std::string name = arg.substr(0, arg.find('='));
  bool has_value = name.size() < arg.size();
  std::string value;
  // These switches take no value, so "--help=x" falls through to the unknown-option error.
  if ((name == "--help" || name == "--version" || name == "--explain" || name == "--watch") && !has_value) {
    (name == "--help"      ? command.help
     : name == "--version" ? command.version
     : name == "--watch"   ? command.watch
                           : command.explain) = true;
    return true;
  }
  if (name == "--format") {
    if (!long_value(argc, argv, i, name, arg, value)) return false;
    std::string ext, kind;
    if (!parse_format(value, ext, kind)) return mistake(format_expected(value));
    // Repeated --format options accumulate, and a later one for the same extension replaces the
    // earlier kind.
    command.formats[ext] = kind;
    return true;
  }
  if (name == "--out" || name == "--tool") {
    if (!long_value(argc, argv, i, name, arg, value)) return false;
    (name == "--out" ? command.has_out : command.has_tool) = true;
    (name == "--out" ? command.out : command.tool) = value;
    return true;
  }
  return mistake("unknown option '" + printable(arg) + "'");
}

// Letters together as getopt reads them: -nv, -j4, -vj 3.
bool read_short(int argc, char **argv, int &i, command_t &command) {
  std::string arg = argv[i];
  // Letters are read from index 1, after the dash. n and v only set flags, so they can be stacked,
  // as in "-nv".
  for (size_t at = 1; at < arg.size(); ++at) {
    char letter = arg[at];
    if (letter == 'n' || letter == 'v') {
      (letter == 'n' ? command.dry_run : command.verbose) = true;
      continue;
    }
    if (letter == 'j' || letter == 'k') {
      std::string option = std::string("-") + letter;
      std::string value;
      // The number stays in the same argument ("-j4") or is taken from the next one ("-vj 3" reads
      // 3). Either way it ends the cluster, so "-j4v" reads "4v" and is refused.
      if (at + 1 < arg.size()) {
        value = arg.substr(at + 1);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return mistake(option + " needs a number");
      }
      if (letter == 'j') command.has_jobs = true;
      return read_count(option, value, letter == 'j' ? command.jobs : command.stop_after);
    }
    return mistake("unknown option '-" + printable(std::string(1, letter)) + "'");
  }
  return true;
}

}  // namespace

bool read_command_line(int argc, char **argv, command_t &command) {
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Only the first "--" ends the options; a later "--" is kept as an operand.
    if (options && arg == "--") {
      options = false;
    } else if (options && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      if (!read_long(argc, argv, i, command)) return false;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      if (!read_short(argc, argv, i, command)) return false;
    } else {
      command.operands.push_back(arg);
      // operand_at stays parallel to operands, holding one argv index per entry.
      command.operand_at.push_back(i);
    }
  }
  return true;
}

// Returns a string literal, so the pointer stays valid for the whole run.
const char *help_text() {
  return R"(usage: scrivel-build [options] DIR
       scrivel-build [options] TOOL ROOT
       scrivel-build --help | --version

Converts every file of a content folder with scrivel and keeps the result up
to date: the next build converts exactly the files that changed since the
last one, whatever happened to their times, and removes the outputs of
deleted sources. Options may come anywhere; '--' ends them.

  DIR              a content folder anywhere: the tool is staged at
                   OUT/bin/x/scrivel, OUT/<name of DIR> links to DIR, and the
                   outputs land in OUT/rsrc/<name>/@cache and @dep
  TOOL ROOT        a staged scrivel, B/bin/<name>/scrivel (its base directory
                   B is the folder above the last /bin/ of its real path), and
                   the content root, a folder relative to B (plain names, '/')
  --out OUT        the build folder of DIR (default: .scrivel/<name> beside DIR)
  --tool TOOL      the scrivel to stage for DIR (default: the one beside
                   scrivel-build, else scrivel on PATH)
  --format EXT=KIND
                   check files ending in .EXT as KIND: zox, mat, none
                   (default: .zox as zox, .mat as mat, every other file none;
                   the extension is matched exactly)
  --explain        before the build, a line for each source that is converted
                   or removed and what changed (contents or size, modification
                   time, status-change time, identity, new, deleted, an output
                   missing, failed last time, the tool changed, the settings
                   changed, no usable record); with -n too
  -j N             run the tool N times side by side (default:
                   one run per core; 0: no limit)
  -k N             stop starting runs once N runs failed (default 0: never
                   stop; -k 1 stops at the first failure)
  -n               show what would run and change nothing
  -v               show each run's command
  --help           print this help and exit
  --version        print the version and exit

The files that changed are converted in runs of up to 1,000 files. Outputs:
B/rsrc/ROOT/@cache (the converted files) and B/rsrc/ROOT/@dep (their
dependency records). The build's own state (the record of the last build and
the lock that lets one build of a root run at a time) lives in
B/rsrc/ROOT/@build; deleting it makes the next build convert everything.

Names beginning with '.' or '@', at any depth, are not content: they are
neither converted nor refused (a .git folder, editors' swap and lock files).
A file whose name the tool cannot carry (a line break, bytes that are not
UTF-8, a dangling link, a path too long), a file the tool did not write the
outputs of, and the files of a folder that cannot be read each fail alone;
every other file converts.

Exit status: 0 when every file converted; 1 when a file failed or the build
could not start or finish (the last lines name each failed file); 2 for a
usage error or an interrupted build (SIGINT, SIGTERM or SIGHUP).
)";
}
