#pragma once

#include <cstdint>

namespace vantor {

class thread_t;
class task_t;

constexpr uint32_t run_context_magic = 0xBD359A2A;
constexpr uint32_t run_context_kind_thread = 5;  // started by thread_t
constexpr uint32_t run_context_kind_alien = 6;   // any thread the library did not start

// What the library knows about the thread it runs on. Each thread finds its own
// through one thread-local slot.
struct run_context_t {
  uint32_t magic = 0;  // run_context_magic while in use
  uint32_t kind = 0;
  thread_t *owner = nullptr;  // for kind 5
  task_t *task = nullptr;     // the task running now
  uint8_t flags[5] = {};
};

// This thread's context, or null when it has none.
run_context_t *current_run_context();
void set_current_run_context(run_context_t *context);

// Gives a thread without a context an alien one (kind 6) from the recycled
// pool, or the process-wide default context when the pool is empty, and
// installs it. The pooled context goes back when the thread ends.
run_context_t *install_alien_run_context();
// Alien contexts taken from the pool and not given back yet.
uint32_t alien_run_contexts_in_use();

// Main-thread set-up: installs the main thread's context. Shut-down releases
// the task pools' workers and removes the context.
void threading_startup();
void threading_shutdown();

}  // namespace vantor
