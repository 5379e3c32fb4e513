#pragma once

// Test-only helpers for the file service: a temporary folder on the real disk,
// the running service, and small file utilities.

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "vcore/ufs/io_pump.h"
#include "vcore/ufs/sysfs_io.h"

namespace vantor::test {

// A fresh folder under /tmp, removed with everything in it.
class temp_folder_t {
 public:
  temp_folder_t() {
    char pattern[] = "/tmp/vantor-test-XXXXXX";
    const char *made = mkdtemp(pattern);
    path = made != nullptr ? made : "";
  }
  ~temp_folder_t() {
    if (path.empty()) return;
    nftw(
        path.c_str(),
        [](const char *p, const struct stat *, int, FTW *) {
          chmod(p, 0700);
          return ::remove(p);
        },
        16, FTW_DEPTH | FTW_PHYS);
  }
  std::string operator/(const std::string &name) const { return path + "/" + name; }

  std::string path;
};

// The service runs while an instance lives; the table in use can be a copy
// with one entry swapped.
class service_scope_t {
 public:
  explicit service_scope_t(const sysfs_io_t *table = &sysfs_io_posix) {
    sysfs_io = table;
    sysfs_io->start();
  }
  ~service_scope_t() {
    sysfs_io->stop();
    sysfs_io = nullptr;
    sysfs_pread = ::pread;
    sysfs_pwrite = ::pwrite;
  }
};

// Creates the file's missing folders first.
inline void write_file(const std::string &path, const std::string &bytes) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

inline bool is_folder(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace vantor::test
