/*
 * Stages a copy of the tool binary under base_/bin/x in a fresh temporary folder, runs it as a
 * child process and gives tests file helpers that take paths relative to base_. The constructor
 * sets base_ and binary_, which every other method relies on. run chains start and finish, sending
 * the child's output streams to two files in base_ and reading them back once the child has
 * exited.
 */
#include "tools/conv/scrivel/e2e/staged_tool.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tools/conv/scrivel/e2e/staged_process.h"

namespace vantor::test {

namespace fs = std::filesystem;

staged_tool_t::staged_tool_t() {
  // An empty temporary path would make base_ empty and put the staged binary at "/bin/x", so the
  // process aborts instead.
  if (folder_.path.empty()) std::abort();
  base_ = folder_.path;
  fs::create_directories(base_ + "/bin/x");
  // The binary's own name: on Windows the ".exe" is what makes it a program.
  binary_ = base_ + "/bin/x/" + fs::path(SCRIVEL_BINARY).filename().string();
  fs::copy_file(SCRIVEL_BINARY, binary_);
  // owner_all sets read, write and execute for the owner only, replacing whatever permission bits
  // the copy received.
  fs::permissions(binary_, fs::perms::owner_all);
}

staged_tool_t::~staged_tool_t() {
  std::error_code ignored;
  // Folders a test made unwritable or unreadable must be opened up before
  // folder_ removes the tree from the bottom up.
  for (auto &entry : fs::recursive_directory_iterator(base_, ignored))
    if (entry.is_directory(ignored)) fs::permissions(entry.path(), fs::perms::owner_all, ignored);
}

run_result_t staged_tool_t::run(const std::vector<std::string> &arguments, const std::string &working_folder,
                                unsigned long file_size_limit) const {
  // The capture files have fixed names under base_, so each run overwrites the last run's output,
  // and two runs of one tool at once would share them.
  std::string out_file = base_ + "/.stdout", err_file = base_ + "/.stderr";
  run_result_t result;
  // finish waits for the child to exit before either file is read, so both reads see the complete
  // output.
  result.exit_code = finish(start(arguments, working_folder, out_file, err_file, file_size_limit));
  result.out = read_file(out_file);
  result.err = read_file(err_file);
  return result;
}

int staged_tool_t::start(const std::vector<std::string> &arguments, const std::string &working_folder,
                         const std::string &out_file, const std::string &err_file,
                         unsigned long file_size_limit) const {
  launch_t launch;
  launch.binary = binary_;
  launch.arguments = arguments;
  // An empty working_folder runs the child in base_, so relative arguments such as "R" resolve
  // under the staged base.
  launch.working_folder = working_folder.empty() ? base_ : working_folder;
  launch.out_file = out_file;
  launch.err_file = err_file;
  launch.file_size_limit = file_size_limit;
  return start_process(launch);
}

int staged_tool_t::finish(int pid) { return finish_process(pid); }

void staged_tool_t::write(const std::string &relative, const std::string &bytes) const {
  write_file(path(relative), bytes);
}

std::string staged_tool_t::read(const std::string &relative) const { return read_file(path(relative)); }

bool staged_tool_t::exists(const std::string &relative) const { return fs::exists(utf8_path(path(relative))); }

void staged_tool_t::make_folder(const std::string &relative) const {
  fs::create_directories(utf8_path(path(relative)));
}

}  // namespace vantor::test
