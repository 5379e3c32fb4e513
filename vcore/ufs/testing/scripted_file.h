#pragma once

// Test doubles for the file system core; compiled into tests only.

#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "vcore/ufs/fs_device.h"
#include "vcore/ufs/fs_file.h"

namespace vantor::test {

// One request, read or write, as a scripted file saw it; waits are logged too.
struct call_t {
  char op;  // 'R' read_request, 'W' write_request, 'w' wait
  uint32_t size;
  uint64_t offset;
  std::string file;
  bool operator==(const call_t &) const = default;
  friend std::ostream &operator<<(std::ostream &out, const call_t &call) {
    return out << call.op << " " << call.size << " @ " << call.offset << " " << call.file;
  }
};

// A file over a byte vector that behaves like a system file (buffered,
// fs_kind_sysfs by default), logs its requests and fails the ones it is told to.
class scripted_file_t final : public file_t {
 public:
  std::vector<uint8_t> bytes;
  bool buffered = true;
  bool stat_fails = false;
  std::optional<uint64_t> stat_size;  // answered by stat instead of bytes.size() when set
  uint32_t fail_read_at = 0;          // the nth read request fails (1-based, 0: never)
  uint32_t fail_write_at = 0;         // the nth write request fails
  bool fail_in_wait = false;          // a failing request starts, and its wait answers false
  uint32_t partial_write_bytes = 0;   // a failing write still stores this many bytes first (a full disk)
  bool set_size_fails = false;
  const fs_device_t *device = nullptr;
  std::vector<call_t> own_calls;
  std::vector<call_t> *calls = &own_calls;  // may be shared between files
  uint32_t reads = 0;
  uint32_t writes = 0;
  int open_requests = 0;

  explicit scripted_file_t(const char *file_name, size_t size = 0, fs_kind_t file_kind = fs_kind_sysfs)
      : file_t(file_name) {
    kind = file_kind;
    bytes.resize(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
  }
  ~scripted_file_t() override = default;

  bool is_buffered() const override { return buffered; }

  io_request_t read_request(void *buffer, uint32_t size, uint64_t offset) override {
    calls->push_back({'R', size, offset, name.c_str()});
    ++reads;
    if (reads == fail_read_at) return failure();
    if (offset > bytes.size() || size > bytes.size() - offset) return nullptr;
    std::memcpy(buffer, bytes.data() + offset, size);
    ++open_requests;
    return &ok_token;
  }

  io_request_t write_request(const void *buffer, uint32_t size, uint64_t offset) override {
    calls->push_back({'W', size, offset, name.c_str()});
    ++writes;
    if (writes == fail_write_at) {
      uint32_t stored = partial_write_bytes < size ? partial_write_bytes : size;
      if (bytes.size() < offset + stored) bytes.resize(offset + stored);
      if (stored != 0) std::memcpy(bytes.data() + offset, buffer, stored);
      return failure();
    }
    if (bytes.size() < offset + size) bytes.resize(offset + size);
    std::memcpy(bytes.data() + offset, buffer, size);
    ++open_requests;
    return &ok_token;
  }

  bool set_size(uint64_t new_size) override {
    calls->push_back({'S', 0, new_size, name.c_str()});
    if (set_size_fails) return false;
    bytes.resize(size_t(new_size));
    return true;
  }

  bool is_done(io_request_t) override { return true; }
  bool wait(io_request_t request) override {
    calls->push_back({'w', 0, 0, name.c_str()});
    --open_requests;
    return request == &ok_token;
  }
  void release_request(io_request_t) override { --open_requests; }

  bool get_system_path(string &out) const override { return out.assign(name.c_str()); }
  bool get_ufs_path(string &out) const override { return kind == fs_kind_ufs && out.assign(name.c_str()); }
  bool get_display_name(string &out) const override { return format_display_name(out, "", kind, device, name.c_str()); }
  bool stat(file_info_t *info) override {
    if (stat_fails) return false;
    if (info != nullptr) {
      info->kind = file_kind_file;
      info->size = stat_size.value_or(bytes.size());
    }
    return true;
  }

  std::vector<call_t> requests() const {
    std::vector<call_t> out;
    for (const call_t &call : *calls)
      if (call.op != 'w') out.push_back(call);
    return out;
  }

 private:
  char ok_token = 0;
  char failed_token = 0;

  io_request_t failure() {
    if (!fail_in_wait) return nullptr;
    ++open_requests;
    return &failed_token;
  }
};

// Expected content of scripted_file_t at an offset.
inline uint8_t scripted_byte(size_t i) { return uint8_t(i * 7 + i / 251); }

}  // namespace vantor::test
