// The watcher's one wait: for any of several handles (a descriptor on
// POSIX) to be ready, an interrupt, or a timeout. One file per platform.
#pragma once

#include <cstdint>
#include <vector>

// timeout_ms < 0 waits without a limit.
void wait_any(const std::vector<intptr_t> &handles, int timeout_ms);
