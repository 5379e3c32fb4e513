#include "tools/conv/scrivel/e2e/staged_tool.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vantor::test {

namespace fs = std::filesystem;

staged_tool_t::staged_tool_t() {
  if (folder_.path.empty()) std::abort();
  base_ = folder_.path;
  fs::create_directories(base_ + "/bin/x");
  binary_ = base_ + "/bin/x/scrivel";
  fs::copy_file(SCRIVEL_BINARY, binary_);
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
  std::string out_file = base_ + "/.stdout", err_file = base_ + "/.stderr";
  run_result_t result;
  result.exit_code = finish(start(arguments, working_folder, out_file, err_file, file_size_limit));
  result.out = read_file(out_file);
  result.err = read_file(err_file);
  return result;
}

int staged_tool_t::start(const std::vector<std::string> &arguments, const std::string &working_folder,
                         const std::string &out_file, const std::string &err_file,
                         unsigned long file_size_limit) const {
  pid_t child = fork();
  if (child == 0) {
    int out = open(out_file.empty() ? "/dev/null" : out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_file.empty() ? "/dev/null" : err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(working_folder.empty() ? base_.c_str() : working_folder.c_str()) != 0) _exit(126);
    if (file_size_limit != 0) {
      // The write then fails with EFBIG instead of killing the process.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{file_size_limit, file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(binary_.c_str()));
    for (auto &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary_.c_str(), argv.data());
    _exit(127);
  }
  return int(child);
}

int staged_tool_t::finish(int pid) {
  int status = 0;
  if (waitpid(pid_t(pid), &status, 0) != pid_t(pid)) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void staged_tool_t::write(const std::string &relative, const std::string &bytes) const {
  fs::path file = path(relative);
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string staged_tool_t::read(const std::string &relative) const { return read_file(path(relative)); }

bool staged_tool_t::exists(const std::string &relative) const { return fs::exists(path(relative)); }

void staged_tool_t::make_folder(const std::string &relative) const { fs::create_directories(path(relative)); }

}  // namespace vantor::test
