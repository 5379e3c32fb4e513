/*
 * Starts the tool as a real POSIX child and waits for it: start_process forks, sends standard
 * output and error to the given files or /dev/null, applies the optional file-size and
 * address-space limits, changes folder and execs; finish_process reaps the child by its pid. All
 * three capability flags are true here.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "tools/conv/scrivel/e2e/staged_process.h"

namespace vantor::test {

const bool launch_can_limit_file_size = true;
const bool launch_carries_any_bytes = true;
const bool launch_can_limit_address_space = true;

int start_process(const launch_t &launch) {
  pid_t child = fork();
  if (child == 0) {
    int out = open(launch.out_file.empty() ? "/dev/null" : launch.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(launch.err_file.empty() ? "/dev/null" : launch.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Redirected before the optional close below, so with without_input_and_error the child has no
    // descriptor 2 at all.
    dup2(out, 1);
    dup2(err, 2);
    if (launch.without_input_and_error) {
      close(0);
      close(2);
    }
    // Setup failures exit with 126 and a failed exec with 127, so the two can be told apart.
    if (chdir(launch.working_folder.c_str()) != 0) _exit(126);
    if (launch.file_size_limit != 0) {
      // The write then fails with EFBIG instead of killing the process.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{launch.file_size_limit, launch.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (launch.address_space_limit != 0) {
      rlimit limit{launch.address_space_limit, launch.address_space_limit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(launch.binary.c_str()));
    for (auto &a : launch.arguments) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(launch.binary.c_str(), argv.data());
    _exit(127);
  }
  return int(child);
}

int finish_process(int id) {
  int status = 0;
  if (id <= 0 || waitpid(pid_t(id), &status, 0) != pid_t(id)) return -1;
  // A child killed by signal 9 answers 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string own_program() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
}

}  // namespace vantor::test
