#pragma once

// Test-only helpers for the file service: a temporary folder on the real disk,
// the running service, and small file utilities. Only the standard library,
// so that the tests that use them run on every platform.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "vcore/ufs/io_pump.h"
#include "vcore/ufs/sysfs_io.h"
#include "vcore/unicode/utf.h"

namespace vantor::test {

// A fresh folder in the system's temporary folder, removed with everything in
// it. Its path uses "/" so that tests can join names to it the same way on
// every platform.
class temp_folder_t {
 public:
  temp_folder_t() {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) return;
    std::mt19937_64 random(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                           uint64_t(std::random_device{}()));
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::path candidate = base / ("vantor-test-" + std::to_string(random() % 100000000000ull));
      if (fs::create_directory(candidate, error)) {
        path = candidate.generic_string();
        return;
      }
    }
  }
  ~temp_folder_t() {
    if (path.empty()) return;
    namespace fs = std::filesystem;
    std::error_code error;
    // A test may have taken the owner's rights away; give them back first.
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path, error);
  }
  std::string operator/(const std::string &name) const { return path + "/" + name; }

  std::string path;
};

// The service runs while an instance lives; the table in use can be a copy
// with one entry swapped.
class service_scope_t {
 public:
  explicit service_scope_t(const sysfs_io_t *table = &sysfs_io_native) {
    sysfs_io = table;
    sysfs_io->start();
  }
  ~service_scope_t() {
    sysfs_io->stop();
    sysfs_io = nullptr;
    sysfs_transfer_step = sysfs_native_step;
  }
};

// A path given as UTF-8, as the program's own paths are. A plain std::string
// would be read in the system's code page on Windows. Bytes that are not
// UTF-8 (a test of how they are refused) are passed on as they are.
inline std::filesystem::path utf8_path(const std::string &path) {
  for (size_t i = 0; i < path.size();) {
    decoded_t decoded = decode_utf8(reinterpret_cast<const unsigned char *>(path.c_str()) + i);
    if (decoded.code_point == invalid_code_point) return std::filesystem::path(path);
    i += decoded.length;
  }
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// Creates the file's missing folders first.
inline void write_file(const std::string &path, const std::string &bytes) {
  std::error_code ignored;
  std::filesystem::create_directories(utf8_path(path).parent_path(), ignored);
  std::ofstream out(utf8_path(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_file(const std::string &path) {
  std::ifstream in(utf8_path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A link counts as there even when what it points at is gone.
inline bool exists(const std::string &path) {
  std::error_code error;
  return std::filesystem::symlink_status(utf8_path(path), error).type() != std::filesystem::file_type::not_found &&
         !error;
}

inline bool is_folder(const std::string &path) {
  std::error_code error;
  return std::filesystem::is_directory(utf8_path(path), error);
}

}  // namespace vantor::test
