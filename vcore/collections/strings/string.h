#pragma once

#include <cstdarg>
#include <cstdint>

namespace vantor {

// The one empty text that every string without storage points at.
extern const char string_empty_literal[1];

// The toolchain names the printf dialect its C library speaks (mingw's C99
// stdio is gnu_printf); the compiler checks our format strings against it.
#ifndef VANTOR_PRINTF_ARCHETYPE
#define VANTOR_PRINTF_ARCHETYPE printf
#endif
#define VANTOR_PRINTF(fmt_index, first_arg) __attribute__((format(VANTOR_PRINTF_ARCHETYPE, fmt_index, first_arg)))

// Byte string over heap or in-place storage. A fixed string refuses to grow and
// the operation answers false with what fitted.
class string {
 public:
  char *data;
  uint32_t length = 0;
  uint32_t capacity = 0;

  virtual ~string() = default;
  virtual bool can_grow() const = 0;
  // Asks for at least n bytes of storage (NUL included); answers what is there.
  virtual uint32_t reserve(uint32_t n) = 0;
  virtual void release() = 0;

  const char *c_str() const { return data; }
  bool empty() const { return length == 0; }
  bool has_storage() const { return data != string_empty_literal; }

  bool format(const char *format, ...) VANTOR_PRINTF(2, 3);
  bool append_format(const char *format, ...) VANTOR_PRINTF(2, 3);
  bool vformat(uint32_t offset, const char *format, va_list args);

  // Keeps the first `offset` bytes and writes up to `count` bytes of `source`
  // from `start` after them (0xFFFFFFFF: to the source's NUL).
  bool assign(uint32_t offset, const char *source, uint32_t start = 0, uint32_t count = 0xFFFFFFFFu);
  bool assign(const char *source) { return assign(0, source); }
  bool append(const char *source) { return assign(length, source); }

  struct range_t {
    const char *base;
    uint32_t begin;
    uint32_t end;
  };
  bool assign_range(uint32_t offset, range_t range);

  void trim();
  bool remove_prefix(const char *prefix);
  bool ends_with(const char *suffix) const;
  bool equals(const char *text) const;
  void clear();
  // The find functions answer not_found when there is no match.
  static constexpr uint32_t not_found = 0xFFFFFFFFu;
  uint32_t find_last_separator() const;
  uint32_t find_last(const char *needle) const;

 protected:
  explicit string(char *storage, uint32_t storage_capacity) : data(storage), capacity(storage_capacity) {}
  void set_length(uint32_t n) {
    length = n;
    data[n] = 0;
  }
};

// The program's default string: heap storage, grows in steps of 16 bytes and by
// at least doubling. Not copyable: move it.
class string_dyn_t final : public string {
 public:
  string_dyn_t() : string(const_cast<char *>(string_empty_literal), 0) {}
  explicit string_dyn_t(const char *text);
  string_dyn_t(const string_dyn_t &) = delete;
  string_dyn_t &operator=(const string_dyn_t &) = delete;
  string_dyn_t(string_dyn_t &&other) noexcept;
  string_dyn_t &operator=(string_dyn_t &&other) noexcept;
  ~string_dyn_t() override;

  bool can_grow() const override { return true; }
  uint32_t reserve(uint32_t n) override;
  void release() override;
};

// N bytes inside the object; cuts what does not fit.
template <uint32_t N>
class string_fixed_t final : public string {
 public:
  string_fixed_t() : string(storage, N) { storage[0] = 0; }
  explicit string_fixed_t(const char *text) : string_fixed_t() { assign(text); }
  string_fixed_t(const string_fixed_t &other) : string_fixed_t() { assign(other.data); }
  string_fixed_t &operator=(const string_fixed_t &other) {
    if (this != &other) assign(other.data);
    return *this;
  }
  bool can_grow() const override { return false; }
  uint32_t reserve(uint32_t) override { return N; }
  void release() override { storage[0] = 0; }

 private:
  char storage[N];
};

// Every path is built in one of these, so paths are limited to 255 bytes.
constexpr uint32_t path_string_bytes = 256;
using path_string_t = string_fixed_t<path_string_bytes>;

}  // namespace vantor
