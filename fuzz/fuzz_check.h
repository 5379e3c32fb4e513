#pragma once

// Test-only: what every fuzz target shares. A broken invariant prints what
// broke and aborts, which libFuzzer records as a crash with its input.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vcore/log/message.h"

namespace scrivel_fuzz {

[[noreturn]] inline void invariant_failed(const char *what, const char *file, int line) {
  std::fprintf(stderr, "%s(%d): invariant broken: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::scrivel_fuzz::invariant_failed(#condition, __FILE__, __LINE__))

struct posted_t {
  vantor::message_level_t level;
  std::string text;
  bool operator==(const posted_t &other) const { return level == other.level && text == other.text; }
};

// Keeps every message posted since the last take(); nothing reaches the console.
class message_log_t final : public vantor::message_handler_t {
 public:
  std::vector<posted_t> posted;

  void on_message(const vantor::message_t &message) override {
    posted.push_back({message.level, message.text.c_str()});
  }
  std::vector<posted_t> take() {
    std::vector<posted_t> out;
    out.swap(posted);
    return out;
  }
};

// The process-wide log of a fuzz target, registered on first use.
inline message_log_t &message_log() {
  static message_log_t *log = [] {
    vantor::message_system_startup();
    auto *created = new message_log_t;
    vantor::message_system->add_handler(created);
    return created;
  }();
  return *log;
}

}  // namespace scrivel_fuzz
