// The state written on a disk that fails: the Nth open, write, close or
// rename fails, once or from then on, N = 1, 2, ... until the save no longer
// reaches it. After each save the record read back is the old one or the new
// one, whole, with its sources' lines, and no buffer is left; a failed save
// says so.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "tools/content_build/build/files.h"
#include "tools/content_build/build/files_io_posix.h"
#include "tools/content_build/build/state.h"

namespace {

enum class call_t { open, write, close, rename };

struct countdown_t {
  call_t call;
  int left;  // calls of `call` to let through before the failure
  bool persistent;
  bool fired = false;
};

countdown_t *active = nullptr;

bool fail_now(call_t call) {
  if (active == nullptr || active->call != call) return false;
  if (active->left > 0) {
    --active->left;
    return false;
  }
  bool fail = !active->fired || active->persistent;
  active->fired = true;
  return fail;
}

files_io_t failing_table() {
  files_io_t real = files_io();
  static files_io_t base;
  base = real;
  return {[](const char *path, int flags, mode_t mode) {
            if (fail_now(call_t::open)) return errno = ENOSPC, -1;
            return base.open(path, flags, mode);
          },
          [](int fd, const void *data, size_t size) -> ssize_t {
            if (fail_now(call_t::write)) return errno = ENOSPC, -1;
            return base.write(fd, data, size);
          },
          [](int fd) {
            if (fail_now(call_t::close)) {
              base.close(fd);
              return errno = EIO, -1;
            }
            return base.close(fd);
          },
          [](const char *from, const char *to) {
            if (fail_now(call_t::rename)) return errno = ENOSPC, -1;
            return base.rename(from, to);
          }};
}

struct folder_t {
  std::string path;
  folder_t() {
    char pattern[] = "/tmp/scrivel-state-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~folder_t() { std::system(("rm -rf '" + path + "'").c_str()); }
};

TEST(state_fault, every_failed_call_leaves_the_old_state_or_the_new) {
  const std::string old_lines = "a\t1 2 3 4 5\n", new_lines = "a\t1 2 3 4 6\nb\tfailed\n";
  for (call_t call : {call_t::open, call_t::write, call_t::close, call_t::rename}) {
    for (bool persistent : {false, true}) {
      for (int n = 0;; ++n) {
        folder_t folder;
        state_t old_state{"tool 1", "settings", "@cache\tmissing\n", ""};
        ASSERT_TRUE(save_state(folder.path, old_state, old_lines));
        state_t new_state{"tool 2", "settings", "@cache\tracy\n", ""};
        countdown_t countdown{call, n, persistent};
        bool saved;
        {
          scoped_files_io_t table(failing_table());
          active = &countdown;
          saved = save_state(folder.path, new_state, new_lines);
          active = nullptr;
        }
        EXPECT_EQ(saved, !countdown.fired) << int(call) << " " << n;
        state_t read;
        std::string note, lines;
        ASSERT_TRUE(load_state(folder.path, read, note)) << int(call) << " " << n << note;
        ASSERT_TRUE(load_files(folder.path, read, lines)) << int(call) << " " << n;
        bool is_new = read.tool == "tool 2";
        EXPECT_EQ(lines, is_new ? new_lines : old_lines);
        EXPECT_EQ(read.outputs, is_new ? new_state.outputs : old_state.outputs);
        for (const std::string &name : names_in(folder.path))
          EXPECT_EQ(name.find(".tmp"), std::string::npos) << name << " " << int(call) << " " << n;
        if (!countdown.fired) {
          EXPECT_TRUE(is_new);
          break;
        }
      }
    }
  }
}

}  // namespace
