// scrivel-build: converts a whole content root with scrivel and keeps it up
// to date. See --help, and the manual page.

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "tools/content_build/build/build.h"
#include "tools/content_build/build/command_line.h"
#include "tools/content_build/build/content_dir.h"
#include "tools/content_build/build/files.h"
#include "tools/content_build/build/interrupt.h"
#include "tools/content_build/build/message.h"
#include "tools/content_build/build/settings.h"
#ifdef SCRIVEL_BUILD_WATCHER
#include "tools/content_build/build/watch.h"
#endif
#include "vcore/log/console_mode.h"

#ifndef SCRIVEL_VERSION
#error SCRIVEL_VERSION is set by the build
#endif

namespace {

// Exit status for a mistake on the command line; 1 is used for a failed setup and for the errors
// main catches.
constexpr int usage_status = 2;

const char usage_line[] = "usage: scrivel-build [options] DIR, or scrivel-build [options] TOOL ROOT";

// The folder as the user gave it, for the paths shown: without trailing slashes.
std::string as_given(const std::string &folder) {
  std::string shown = folder;
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return shown;
}

// --help and --version answer whatever else the line holds.
bool asked(int argc, char **argv, const char *option) {
  // Scanning stops at "--", so an operand spelled "--help" after it is not taken for the option.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
    if (std::strcmp(argv[i], option) == 0) return true;
  return false;
}

int run(int argc, char **argv) {
  // Our lines end in "\n" alone, the tool's in "\r\n": both pass as they are.
  vantor::console_set_binary();
  command_t command;
  command.help = asked(argc, argv, "--help");
  // With both options given, --help wins.
  command.version = !command.help && asked(argc, argv, "--version");
  if (command.help || command.version) {
    pass_on(command.help ? help_text() : "scrivel-build " SCRIVEL_VERSION "\n");
    return 0;
  }
  if (!read_command_line(argc, argv, command)) return usage_status;
#ifndef SCRIVEL_BUILD_WATCHER
  if (command.watch) {
    say_error("--watch is not in this build of scrivel-build");
    return usage_status;
  }
#endif
  if (command.watch && command.dry_run) {
    say_error("--watch converts; it cannot be combined with -n");
    return usage_status;
  }
  const std::vector<std::string> &operands = command.operands;
  if (operands.empty()) {
    say_error(std::string("no content folder given; ") + usage_line);
    return usage_status;
  }
  if (operands.size() > 2) {
    say_error(printable(operands[2]) + ": one content folder, or a tool and a root; " + usage_line);
    return usage_status;
  }
  // Installed only once the command line is accepted, before any folder is staged, settings are
  // read or the build begins.
  catch_interrupts();
  std::string tool, root;
  // A single operand is always the content folder. With two, a first operand that is a folder
  // still goes this way, so that the second is reported as out of place; a first operand that is
  // not a folder makes the pair TOOL ROOT.
  if (operands.size() == 1 || is_folder(operands[0])) {
    const std::string &folder = operands[0];
    if (!exists_quietly(folder)) {
      say_error(printable(folder) + ": no such folder; " + usage_line);
      return usage_status;
    }
    if (!is_folder(folder)) {
      say_error(printable(folder) + ": a file, where the content folder belongs; " + usage_line);
      return usage_status;
    }
    if (operands.size() == 2) {
      say_error(printable(operands[1]) + ": after a content folder come options only; " + usage_line);
      return usage_status;
    }
    if (!stage_content_folder(folder, command, tool, root)) return 1;
    message_set_shown_root(as_given(folder));
  } else {
    if (command.has_out || command.has_tool) {
      std::string own = command.has_out && command.has_tool ? "--out and --tool" : command.has_out ? "--out" : "--tool";
      say_error(own + " go with a content folder, not with TOOL ROOT; " + usage_line);
      return usage_status;
    }
    tool = operands[0];
    root = operands[1];
    if (!check_fit(tool, root, argc, argv, command)) return 1;
  }
  settings_t settings;
  if (!make_settings(tool, root, command.formats, settings)) return 1;
  if (message_shown_root().empty()) {
    // A root linked elsewhere (as the CMake function makes it) is shown where
    // the user edits it.
    std::string source = settings.source(), real;
    message_set_shown_root(is_link(source) && try_real_path(source, real) ? real : source);
  }
  build_options_t options;
  options.dry_run = command.dry_run;
  options.verbose = command.verbose;
  options.explain = command.explain;
  // Colour only when standard output is a terminal and NO_COLOR is unset; any value, even an empty
  // one, turns it off.
  options.colour = isatty(STDOUT_FILENO) && std::getenv("NO_COLOR") == nullptr;
  // hardware_concurrency may return 0, hence the floor of 1.
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // A positive job count is used as given; a -j whose count is not positive gives 1 << 20
  // (1,048,576) jobs; with no -j the core count is used.
  options.jobs = command.jobs > 0 ? command.jobs : command.has_jobs ? 1 << 20 : int(cores);
  options.stop_after = command.stop_after;
#ifdef SCRIVEL_BUILD_WATCHER
  if (command.watch) return watch(settings, options);
#endif
  return build(settings, options);
}

}  // namespace

int main(int argc, char **argv) {
  // Only std::bad_alloc and std::system_error are caught, each reported in one line with exit
  // status 1; otherwise run's status is returned.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    say_error("out of memory");
  } catch (const std::system_error &) {
    say_error("the system refused a resource");
  }
  return 1;
}
