#include <poll.h>

#include "tools/content_build/build/interrupt.h"
#include "tools/content_build/build/wait.h"

void wait_any(const std::vector<intptr_t> &handles, int timeout_ms) {
  std::vector<pollfd> watched;
  for (intptr_t handle : handles) watched.push_back({int(handle), POLLIN, 0});
  if (interrupt_descriptor() >= 0) watched.push_back({interrupt_descriptor(), POLLIN, 0});
  // EINTR is an interrupt or a child's end: the caller looks again either way.
  poll(watched.data(), watched.size(), timeout_ms);
}
