// The system calls by which the front end writes its files, in one table, so
// that a test can make the Nth call of one fail (a full disk, say) without
// mocking the file service. Only files_posix.cc calls through it.
#pragma once

#include <sys/types.h>

struct files_io_t {
  int (*open)(const char *path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void *data, size_t size);
  int (*close)(int fd);
  int (*rename)(const char *from, const char *to);
};

files_io_t &files_io();

// Swaps the table for the life of the object; the old one comes back on every exit.
class scoped_files_io_t {
 public:
  explicit scoped_files_io_t(const files_io_t &table) : saved_(files_io()) { files_io() = table; }
  ~scoped_files_io_t() { files_io() = saved_; }
  scoped_files_io_t(const scoped_files_io_t &) = delete;
  scoped_files_io_t &operator=(const scoped_files_io_t &) = delete;

 private:
  files_io_t saved_;
};
