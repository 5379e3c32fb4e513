// scrivel-scan: the source walk of scrivel-build's change detector, written
// out for speed. A no-op build stats every source once; in Python that walk
// cost three times a `find -newer` of the same tree, here it costs about one.
//
//   scrivel-scan SOURCE CACHE_PREFIX_BYTES RACY_FROM_NS [PREVIOUS_FILES]
//
// Writes sections, each `name length LF` and then `length` bytes:
//   files    a line per regular file, `path TAB size mtime ctime inode device LF`;
//            or, when those bytes equal the file PREVIOUS_FILES, an empty
//            section `same` instead (a no-op build then moves no lines at all)
//   racy     the paths (NUL after each) of files whose status changed at or
//            after RACY_FROM_NS
//   folders  the folders' paths (NUL after each, the top one empty)
//   problems `code NUL errno NUL path NUL` per entry the build cannot take
//            (a folder's path ends in '/')
// Names beginning with '.' or '@' are not content: they are skipped unseen.
//
//   scrivel-scan --paths SOURCE CACHE_PREFIX_BYTES RACY_FROM_NS
//
// Looks only at the paths read from the standard input (relative to SOURCE,
// NUL after each), as the walk would: the same sections (no `same`, folders
// empty), in the order given; a path that is gone, hidden or a folder gives
// nothing. The watcher takes its files' lines from here.
//
// Files of a folder come together with their names sorted; folders in
// depth-first order of sorted names: the same tree always gives the same bytes.
// Exits 0, or 1 with a message when the walk itself could not be done.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "tools/content_build/scan/walk.h"

namespace {

bool write_all(const std::string &data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(1, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool write_section(const char *name, const std::string &data) {
  return write_all(std::string(name) + " " + std::to_string(data.size()) + "\n") && write_all(data);
}

// The bytes of a file, or false when it cannot be read whole.
bool read_file(const char *path, std::string &data) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (ok) data.resize(size_t(st.st_size));
  size_t done = 0;
  while (ok && done < data.size()) {
    ssize_t n = read(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  close(fd);
  return ok;
}

bool write_sections(const walk_t &walk, bool same) {
  if (!(same ? write_section("same", "") : write_section("files", walk.files)) || !write_section("racy", walk.racy) ||
      !write_section("folders", walk.folders) || !write_section("problems", walk.problems)) {
    fprintf(stderr, "scrivel-scan: cannot write the result: %s\n", strerror(errno));
    return false;
  }
  return true;
}

int run_paths(char **argv) {
  std::string input;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fprintf(stderr, "scrivel-scan: cannot read the paths: %s\n", strerror(errno));
      return 1;
    }
    if (n == 0) break;
    input.append(buffer, size_t(n));
  }
  std::vector<std::string> paths;
  size_t at = 0;
  while (at < input.size()) {
    size_t end = input.find('\0', at);
    if (end == std::string::npos) end = input.size();
    paths.push_back(input.substr(at, end - at));
    at = end + 1;
  }
  walk_t walk;
  walk_paths(argv[2], paths, strtoull(argv[3], nullptr, 10), strtoll(argv[4], nullptr, 10), walk);
  return write_sections(walk, false) ? 0 : 1;
}

int run(int argc, char **argv) {
  if (argc == 5 && strcmp(argv[1], "--paths") == 0) return run_paths(argv);
  if (argc != 4 && argc != 5) {
    fprintf(stderr, "usage: scrivel-scan SOURCE CACHE_PREFIX_BYTES RACY_FROM_NS [PREVIOUS_FILES]\n"
                    "       scrivel-scan --paths SOURCE CACHE_PREFIX_BYTES RACY_FROM_NS < paths\n");
    return 2;
  }
  walk_t walk;
  walk_tree(argv[1], strtoull(argv[2], nullptr, 10), strtoll(argv[3], nullptr, 10), walk);
  std::string previous;
  bool same = argc == 5 && read_file(argv[4], previous) && previous == walk.files;
  return write_sections(walk, same) ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    fprintf(stderr, "scrivel-scan: out of memory\n");
  } catch (const std::system_error &) {
    fprintf(stderr, "scrivel-scan: cannot start a thread\n");
  }
  return 1;
}
