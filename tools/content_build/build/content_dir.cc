/*
 * Stages a content folder so the tool can convert it in place. The folder's real path is resolved
 * and a build folder is chosen, either from --out or as a hidden .scrivel/<name> beside the
 * folder. The folder is then linked into that build folder, and the tool is copied to bin/x under
 * it, which makes the build folder the tool's base directory. check_fit serves the other form,
 * TOOL ROOT: it tests that the root lies in the tool's base directory and, when it does not,
 * prints one ready command. Each mistake is said through say_error and answers false.
 */
#include "tools/content_build/build/content_dir.h"

#include <cctype>
#include <cstdlib>

#include "tools/content_build/build/files.h"
#include "tools/content_build/build/message.h"
#include "tools/content_build/build/settings.h"

namespace {

// The scrivel installed beside this scrivel-build, else the one on PATH.
bool default_tool(std::string &tool) {
  // own_program_path may answer "", and then rfind gives npos and npos + 1 wraps to 0, so beside
  // is a bare relative "scrivel"; the !self.empty() test keeps that from counting.
  std::string self = own_program_path();
  std::string beside = self.substr(0, self.rfind('/') + 1) + program_file("scrivel");
  if (!self.empty() && is_executable_file(beside)) {
    tool = beside;
    return true;
  }
  // The first executable scrivel on PATH wins, and its real path is answered, so the staged source
  // is absolute with its links resolved.
  for (const std::string &folder : search_folders()) {
    std::string candidate = folder + "/" + program_file("scrivel");
    if (is_executable_file(candidate) && try_real_path(candidate, tool)) return true;
  }
  return false;
}

// Words made only of letters, digits and these marks pass as they are; anything else is wrapped in
// single quotes. An empty word starts as not plain and becomes ''.
std::string shell_quote(const std::string &word) {
  const std::string safe = "@%+=:,./-_";
  bool plain = !word.empty();
  for (char c : word)
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || safe.find(c) != std::string::npos);
  if (plain) return word;
  std::string quoted = "'";
  // Each ' inside becomes '"'"', which closes the quote, adds a double-quoted quote and opens a
  // new one: it's becomes 'it'"'"'s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
  return quoted + "'";
}

// If either file cannot be read, the answer is false, so a staged copy that is missing counts as
// changed and is copied.
bool same_bytes(const std::string &a, const std::string &b) {
  std::string da, db;
  return try_read_file(a, da) && try_read_file(b, db) && da == db;
}

// PATH as a link to TARGET, unless it is TARGET itself (a folder already
// below the base directory, as the engine lays one out).
bool link_folder(const std::string &target, const std::string &path) {
  std::string old;
  // A link is left alone only when it already points at the target; a link elsewhere falls through
  // and is replaced.
  if (is_link(path)) {
    if (try_read_link(path, old) && old == target) return true;
  } else if (exists_quietly(path)) {
    // A real folder is accepted only when it is the target itself. Any other file or folder there
    // is refused rather than overwritten.
    if (is_folder(path) && same_file(path, target)) return true;
    say_error(printable(path) + ": in the way of the link to " + printable(target) +
              "; choose another build folder with --out");
    return false;
  }
  // Parent folders are made first, because replace_with_link renames a new link into place.
  return make_folders(path.substr(0, path.rfind('/'))) && replace_with_link(target, path);
}

}  // namespace

bool stage_content_folder(const std::string &folder, const command_t &command, std::string &tool, std::string &root) {
  std::string real = resolved_path(folder);
  // The name comes from the resolved path, so a link named differently from its folder takes the
  // real folder's name; "/" leaves an empty name.
  std::string name = real.substr(real.rfind('/') + 1);
  if (name.empty()) {
    say_error(printable(folder) + ": the file system's root cannot be a content root");
    return false;
  }
  // The base directory already holds bin/x/scrivel and rsrc/<name>, so a root with either name
  // would share those folders.
  if (name == "bin" || name == "rsrc") {
    say_error(printable(folder) + ": a root named '" + name +
              "' would mix with the tool's own folders of that name; rename the folder");
    return false;
  }
  std::string normal;
  if (!normal_root(name, normal)) return false;
  // The default base sits beside the real folder: /home/u/art gives /home/u/.scrivel/art.
  std::string base =
      command.has_out ? resolved_path(command.out) : real.substr(0, real.rfind('/')) + "/.scrivel/" + name;
  if (path_inside(base, real)) {
    say_error(printable(base) + ": the build folder cannot lie inside the content folder " + printable(real) +
              "; choose one outside it with --out");
    return false;
  }
  // The staged tool is checked against path_limit before anything is linked or copied.
  std::string staged = base + "/bin/x/" + program_file("scrivel");
  if (staged.size() > path_limit) {
    say_error(printable(staged) + ": longer than " + std::to_string(path_limit) +
              " bytes; choose a shorter build folder with --out");
    return false;
  }
  std::string source;
  if (command.has_tool) {
    if (!try_real_path(command.tool, source) || !is_executable_file(source)) {
      say_error(printable(command.tool) + ": not an executable file");
      return false;
    }
  } else if (!default_tool(source)) {
    say_error("no scrivel beside scrivel-build nor on PATH; name one with --tool");
    return false;
  }
  // The link is made before the tool is copied; if the link fails, nothing is staged.
  if (!link_folder(real, base + "/" + name)) return false;
  // A copy made anew has another identity, which would make the build convert
  // everything: the tool is copied only when its bytes changed.
  if (!same_bytes(source, staged) &&
      !(make_folders(staged.substr(0, staged.rfind('/'))) && copy_executable(source, staged)))
    return false;
  say("outputs of " + printable(real) + " land in " + printable(base) + "/rsrc/" + printable(name) +
      "/@cache and @dep");
  tool = staged;
  root = name;
  return true;
}

// base_directory answers the tool's real path and its base. An absolute root that is not a folder
// is passed through here.
bool check_fit(const std::string &tool, const std::string &root, int argc, char **argv, const command_t &command) {
  std::string real, base;
  if (!base_directory(tool, real, base)) return false;
  if (!root.empty() && root[0] == '/') {
    if (!is_folder(root)) return true;  // refused as a root that is not relative
  } else {
    std::string normal;
    if (!normal_root(root, normal)) return false;
    if (is_folder(base + "/" + normal)) return true;
  }
  std::string said = "root '" + printable(root) + "' is not a folder in " + printable(base) +
                     ", the base directory of " + printable(tool) +
                     " (the tool works on the folder above the last /bin/ of its path)";
  // A root that is no folder on disk either cannot be rewritten into the DIR form, so only that
  // form is suggested.
  if (!is_folder(root)) {
    say_error(said + "; to convert a folder of your own, run: scrivel-build DIR");
    return false;
  }
  std::string beside;
  // --tool is left out of the suggested command when the tool is the same file that scrivel-build
  // would find by itself.
  bool same = default_tool(beside) && same_file(real, beside);
  std::string line = "scrivel-build";
  // Each argument is echoed quoted, except the first operand (the TOOL), which becomes --tool
  // TOOL. For example, scrivel-build ./t art -j 4 becomes scrivel-build --tool ./t art -j 4. This
  // needs operand_at to hold at least one index.
  for (int i = 1; i < argc; ++i) {
    if (i == command.operand_at[0]) {
      if (!same) line += " --tool " + shell_quote(tool);
      continue;
    }
    line += " " + shell_quote(argv[i]);
  }
  std::string folder;
  if (!try_real_path(root, folder)) folder = root;
  say_error(said + "; to convert " + printable(folder) + " with it, run: " + printable(line));
  return false;
}
