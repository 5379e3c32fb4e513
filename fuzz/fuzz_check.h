#pragma once

// Test-only: what every fuzz target shares. A broken invariant prints what
// broke and aborts, which libFuzzer records as a crash with its input.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vcore/log/testing/message_recorder.h"

namespace scrivel_fuzz {

[[noreturn]] inline void invariant_failed(const char *what, const char *file, int line) {
  std::fprintf(stderr, "%s(%d): invariant broken: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

#define FUZZ_CHECK(condition) ((condition) ? (void)0 : ::scrivel_fuzz::invariant_failed(#condition, __FILE__, __LINE__))

using posted_t = vantor::test::recorded_message_t;

// The process-wide recorder of a fuzz target, registered on first use and
// kept for the life of the process; take() answers what came since the last.
inline vantor::test::message_recorder_t &message_log() {
  static auto *log = new vantor::test::message_recorder_t;
  return *log;
}

}  // namespace scrivel_fuzz
