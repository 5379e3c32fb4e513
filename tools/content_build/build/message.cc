/*
 * Writes the tool's messages: errors to standard error, notes and failures in sources to standard
 * output, each with the prefix "scrivel-build: ", except for pass_on, whose bytes go out
 * unchanged. Paths go through printable, and sources named relative to the root are shown under
 * the root given to message_set_shown_root.
 */
#include "tools/content_build/build/message.h"

#include <unistd.h>

#include <cerrno>

#include "tools/content_build/scan/name_checks.h"

namespace {

const char prefix[] = "scrivel-build: ";
std::string shown_root_path;

// Whole, past short writes and signals; a closed stream has no one to tell.
void write_all(int fd, const std::string &text) {
  size_t done = 0;
  while (done < text.size()) {
    // A write that returns 0 or fails with anything but EINTR gives up at once; what was left
    // unwritten is dropped without a word.
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

}  // namespace

void message_set_shown_root(const std::string &root) { shown_root_path = root; }

const std::string &message_shown_root() { return shown_root_path; }

std::string printable(const std::string &path) {
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (c == '\n' || c == '\r' || c == '\t') {
      out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
      ++i;
      continue;
    }
    if (c < 0x80) {
      out.push_back(char(c));
      ++i;
      continue;
    }
    // The longest well-formed sequence here, else the byte escaped.
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (i + length <= path.size() && valid_utf8(path.substr(i, length))) {
      out.append(path, i, length);
      i += length;
    } else {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
      ++i;
    }
  }
  return out;
}

std::string shown_source(const std::string &relative) { return printable(shown_root_path + "/" + relative); }

void say_error(const std::string &text) { write_all(2, prefix + text + "\n"); }

void say(const std::string &text) { write_all(1, prefix + text + "\n"); }

void say_failed_source(const std::string &relative, long line, const std::string &text) {
  std::string where = shown_source(relative);
  // A line number of 0 or below leaves the ":<line>" out, giving "<root>/<relative>: <text>".
  write_all(1, line > 0 ? where + ":" + std::to_string(line) + ": " + text + "\n" : where + ": " + text + "\n");
}

void pass_on(const std::string &bytes) { write_all(1, bytes); }
