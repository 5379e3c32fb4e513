#pragma once

// Test-only: a content root on the real disk with one file under test that
// already has a previous target and dependency file, and a next file that has
// neither; shared by the fault and crash loops.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/conv/scrivel/process.h"
#include "vcore/ufs/testing/faulty_sysfs_io.h"
#include "vcore/ufs/testing/real_disk.h"

namespace vantor::test {

namespace fs = std::filesystem;

// The process services as the tool starts them, over the wrapping file service;
// process_shutdown ends them.
inline void start_services_over_faults() { process_startup({.tool = false, .file_service = &faulty_sysfs_io}); }

inline std::string without_cr(const std::string &bytes) {
  std::string out;
  for (char c : bytes)
    if (c != '\r') out.push_back(c);
  return out;
}

// Three blocks of the copy and a bit, CR LF and lone CRs, a CR at the very end.
inline std::string tested_source() {
  std::string text;
  for (int i = 0; text.size() < 9000; ++i) text += "line " + std::to_string(i) + (i % 7 == 0 ? "\r" : "\r\n");
  return text + "\r";
}

inline const std::string old_target = "the previous target\n";
inline const std::string old_dependency = "version:0\r\nsub/a.txt\r\n";
inline const std::string new_dependency = "version:1\r\nsub/a.txt\r\n";
inline const std::string next_source = "next\r\nfile\r\n";

// A content root with a file under test (sub/a.txt) that has a previous
// target and dependency file, and a next file (next.txt) that has neither.
class content_root_t {
 public:
  content_root_t() : base(folder.path) {
    write_file(base + "/R/sub/a.txt", tested_source());
    write_file(base + "/R/next.txt", next_source);
  }
  void reset() {
    write_file(target("sub/a.txt"), old_target);
    write_file(dependency("sub/a.txt"), previous_dependency);
    std::error_code ignored;
    fs::remove(target("next.txt"), ignored);
    fs::remove(dependency("next.txt"), ignored);
    if (stale_buffers) {
      write_file(target("sub/a.txt.atomic"), "a buffer a killed run left");
      write_file(dependency("sub/a.txt.atomic"), "version:1\r\nsub/a");
    }
  }
  std::string target(const std::string &p) const { return base + "/rsrc/R/@cache/" + p; }
  std::string dependency(const std::string &p) const { return base + "/rsrc/R/@dep/" + p; }
  std::vector<std::string> atomic_files() const {
    std::vector<std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator(base))
      if (entry.path().string().find(".atomic") != std::string::npos) found.push_back(entry.path().string());
    return found;
  }

  // The record sub/a.txt has before each run: an older one by default, or
  // exactly the one the run writes.
  std::string previous_dependency = old_dependency;
  // Buffer files of sub/a.txt left by a run that died: the next open of each
  // must take its lock and unlink it first.
  bool stale_buffers = false;
  temp_folder_t folder;  // before base, which names it
  std::string base;      // with "/", as the device takes it on every platform
};

}  // namespace vantor::test
