#pragma once

#include <string>
#include <vector>

#include "tools/conv/scrivel/e2e/staged_process.h"
#include "vcore/ufs/testing/real_disk.h"

namespace vantor::test {

struct run_result_t {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A copy of the real binary at <base>/bin/x/scrivel in a fresh temporary folder,
// so the tool takes <base> as its application base directory.
class staged_tool_t {
 public:
  staged_tool_t();
  ~staged_tool_t();
  staged_tool_t(const staged_tool_t &) = delete;
  staged_tool_t &operator=(const staged_tool_t &) = delete;

  const std::string &base() const { return base_; }
  const std::string &binary() const { return binary_; }
  std::string path(const std::string &relative) const { return base_ + "/" + relative; }

  // `file_size_limit` (bytes, 0: none) makes writes beyond it fail, as on a full disk.
  run_result_t run(const std::vector<std::string> &arguments, const std::string &working_folder = "",
                   unsigned long file_size_limit = 0) const;

  void write(const std::string &relative, const std::string &bytes) const;
  std::string read(const std::string &relative) const;
  bool exists(const std::string &relative) const;
  void make_folder(const std::string &relative) const;

  // Starts the tool without waiting, its output streams going to `out_file`
  // and `err_file` (empty: /dev/null); answers the child's pid.
  int start(const std::vector<std::string> &arguments, const std::string &working_folder,
            const std::string &out_file = "", const std::string &err_file = "",
            unsigned long file_size_limit = 0) const;
  // Waits for a child of `start`; answers its exit code, or 128 + the signal.
  static int finish(int pid);

 private:
  temp_folder_t folder_;
  std::string base_;
  std::string binary_;
};

}  // namespace vantor::test
