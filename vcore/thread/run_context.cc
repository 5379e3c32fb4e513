#include "vcore/thread/run_context.h"

#include <mutex>
#include <new>

#include "vcore/thread/task.h"

namespace vantor {

namespace {

thread_local run_context_t *context_slot = nullptr;

constexpr uint32_t alien_pool_size = 64;

struct alien_pool_t {
  std::mutex lock;
  run_context_t contexts[alien_pool_size];
  run_context_t *free[alien_pool_size];
  uint32_t free_count = 0;
  uint32_t in_use = 0;
  bool filled = false;
};

alien_pool_t &alien_pool() {
  // Never destroyed: threads may end after static destructors have run.
  // Static storage, so that no thread needs the heap to get a context.
  alignas(alien_pool_t) static unsigned char storage[sizeof(alien_pool_t)];
  static alien_pool_t *pool = new (storage) alien_pool_t;
  return *pool;
}

run_context_t default_context;
run_context_t main_context;

void give_back(run_context_t *context) {
  alien_pool_t &pool = alien_pool();
  std::lock_guard<std::mutex> guard(pool.lock);
  *context = run_context_t{};
  pool.free[pool.free_count++] = context;
  --pool.in_use;
}

// Returns a pooled context when its thread ends; this thread-local object's
// destructor stands in for the platform's thread-detach notification. It
// touches no other thread-local: where thread-locals are emulated (mingw-w64)
// their storage may already be gone when it runs, and the thread ends anyway.
struct alien_release_t {
  run_context_t *context = nullptr;
  ~alien_release_t() {
    if (context != nullptr) give_back(context);
  }
};

thread_local alien_release_t alien_release;

void fill_context(run_context_t &context, uint32_t kind, thread_t *owner) {
  context = run_context_t{};
  context.magic = run_context_magic;
  context.kind = kind;
  context.owner = owner;
}

}  // namespace

run_context_t *current_run_context() { return context_slot; }

void set_current_run_context(run_context_t *context) { context_slot = context; }

run_context_t *install_alien_run_context() {
  run_context_t *context = nullptr;
  {
    alien_pool_t &pool = alien_pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    if (!pool.filled) {
      for (uint32_t i = 0; i < alien_pool_size; ++i) pool.free[i] = &pool.contexts[alien_pool_size - 1 - i];
      pool.free_count = alien_pool_size;
      pool.filled = true;
    }
    if (pool.free_count > 0) {
      context = pool.free[--pool.free_count];
      ++pool.in_use;
    }
  }
  if (context == nullptr) {
    context = &default_context;
  } else {
    alien_release.context = context;
  }
  fill_context(*context, run_context_kind_alien, nullptr);
  context_slot = context;
  return context;
}

uint32_t alien_run_contexts_in_use() {
  alien_pool_t &pool = alien_pool();
  std::lock_guard<std::mutex> guard(pool.lock);
  return pool.in_use;
}

void threading_startup() {
  // The main thread was not started by thread_t, so its context is of the
  // alien kind, but primed here instead of on demand.
  fill_context(main_context, run_context_kind_alien, nullptr);
  context_slot = &main_context;
}

void threading_shutdown() {
  task_pools_shutdown();
  if (context_slot == &main_context) context_slot = nullptr;
  main_context = run_context_t{};
}

}  // namespace vantor
