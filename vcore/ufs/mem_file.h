#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "vcore/collections/arrays/arrays_base_impl.h"
#include "vcore/ufs/fs_file.h"

namespace vantor {

// A file whose contents live in memory, in 1024-byte pages created only when
// written. Requests complete inside read_request/write_request and
// answer the shared request token.
class mem_file_t final : public file_t {
 public:
  static constexpr uint32_t page_bytes = 1024;
  static constexpr uint32_t max_size = 0xFFFFFFFFu;
  // The most entries the page directory may hold.
  static constexpr uint32_t max_page_entries = 1073741823u;

  // Callers keep offset + count within page_bytes.
  class page_t {
   public:
    virtual ~page_t() = default;
    virtual void read(void *destination, uint32_t count, uint32_t offset) const = 0;
    virtual void write(const void *source, uint32_t count, uint32_t offset) = 0;
  };

  class data_page_t final : public page_t {
   public:
    uint8_t bytes[page_bytes] = {};
    // From the page pool; only the form that answers null exists.
    static void *operator new(size_t bytes, const std::nothrow_t &) noexcept;
    static void operator delete(void *page) noexcept;
    void read(void *destination, uint32_t count, uint32_t offset) const override {
      std::memcpy(destination, bytes + offset, count);
    }
    void write(const void *source, uint32_t count, uint32_t offset) override {
      std::memcpy(bytes + offset, source, count);
    }
  };

  // Stands for every empty directory entry; reads zeros, and writing it is fatal.
  class zero_page_t final : public page_t {
   public:
    constexpr zero_page_t() = default;
    void read(void *destination, uint32_t count, uint32_t offset) const override;
    [[noreturn]] void write(const void *source, uint32_t count, uint32_t offset) override;
  };

  // The one process-wide zero page, never stored in a directory.
  static zero_page_t zero_page;

  uint32_t size = 0;
  // Entry i covers bytes i * 1024 to i * 1024 + 1023; null when never written.
  array_dyn_t<std::unique_ptr<page_t>> pages;

  mem_file_t() : file_t("<mem-file>") {}

  bool is_buffered() const override { return false; }
  io_request_t read_request(void *buffer, uint32_t n, uint64_t offset) override;
  io_request_t write_request(const void *buffer, uint32_t n, uint64_t offset) override;
  bool is_done(io_request_t) override { return true; }
  bool wait(io_request_t) override { return true; }
  void release_request(io_request_t) override {}
  bool set_size(uint64_t new_size) override;
  bool get_system_path(string &out) const override;
  bool get_ufs_path(string &out) const override;
  bool get_display_name(string &out) const override;
  uint16_t get_device_id() const override { return 0xFFFF; }
  bool stat(file_info_t *info) override;

  // file_t::read and file_t::write for callers that hold a memory file: the
  // same results and the same request underneath, but a one-byte request
  // inside a written page is served here, with no call at all, since the
  // byte filter makes one such request per byte. Named apart so that a call
  // through file_t& cannot quietly lose the fast path.
  bool read_direct(void *buffer, uint32_t n) {
    if (n == 1 && buffer != nullptr && position < size) {
      uint32_t at = uint32_t(position);
      const page_t *page = pages.data[at / page_bytes].get();
      *static_cast<uint8_t *>(buffer) =
          page != nullptr ? static_cast<const data_page_t *>(page)->bytes[at % page_bytes] : 0;
      ++position;
      return true;
    }
    return file_t::read(buffer, n);
  }
  bool write_direct(const void *buffer, uint32_t n) {
    if (n == 1 && buffer != nullptr && cache == nullptr && position < max_size) {
      uint32_t at = uint32_t(position);
      uint32_t index = at / page_bytes;
      if (index < pages.count && pages.data[index] != nullptr) {
        uint8_t *slot = static_cast<data_page_t *>(pages.data[index].get())->bytes + at % page_bytes;
        uint8_t byte = *static_cast<const uint8_t *>(buffer);
        // The fields first: a byte store may alias them, so it goes last.
        if (at + 1 > size) size = at + 1;
        position = at + 1;
        cache_size = 0;
        *slot = byte;
        return true;
      }
    }
    return file_t::write(buffer, n);
  }

 private:
  // Only data pages are ever stored in the directory; the zero page stands
  // for the empty entries and is never put there.
  page_t *get_page(uint32_t index, bool create);
  // Calls visit(page index, offset in the page, count, bytes done) for each
  // page that n bytes at `offset` touch, in order.
  template <class visit_t>
  static void for_each_page_span(uint64_t offset, uint32_t n, visit_t visit);
};

// The address that every successful request of a memory file answers.
extern const io_request_t mem_file_request_token;

// The factory: a new, empty memory file named "<mem-file>" of kind 0.
std::unique_ptr<mem_file_t> create_mem_file();

}  // namespace vantor
