#pragma once

#include <atomic>
#include <cstdint>

#include "vcore/thread/event.h"

namespace vantor {

class task_t;

// How a task is submitted, waited for and cancelled. The process-wide pool
// executor fills it with the operations below and a finished entry that does
// nothing.
struct task_executor_t {
  void (*submit_pool_a)(task_t *task);
  void (*submit_pool_b)(task_t *task);
  void (*submit_pool_c)(task_t *task);
  void (*wait)(task_t *task);
  bool (*cancel)(task_t *task);  // sets `cancel`, answers its previous value
  bool (*cancel_and_wait)(task_t *task);
  bool (*is_submitted)(task_t *task);  // state >= 1
  void (*finished)(task_t *task);      // called after every run
};

extern const task_executor_t pool_executor;

constexpr int32_t task_state_new = 0;
constexpr int32_t task_state_queued = 1;
constexpr int32_t task_state_running = 2;
constexpr int32_t task_state_finished = 3;
constexpr int32_t task_state_collected = 4;  // a waiter has seen it finish

// A unit of work submitted to a pool and waited for. With no worker threads
// (this program starts none) the waiting thread runs it.
class task_t {
 public:
  task_t() = default;
  task_t(const task_t &) = delete;
  task_t &operator=(const task_t &) = delete;
  virtual ~task_t() = default;
  virtual void run() = 0;

  task_t *next = nullptr;  // links of the priority list while queued
  task_t *prev = nullptr;
  const task_executor_t *executor = &pool_executor;
  std::atomic<int32_t> state{task_state_new};
  std::atomic<uint8_t> cancel{0};
  uint8_t waiting = 0;   // a thread sleeps until the task finishes
  uint8_t priority = 1;  // 0 to 3
  uint8_t pending = 1;   // runs not started yet
  uint8_t active = 0;    // runs in progress
  const char *name = "task_t";
};

enum task_pool_id_t : uint32_t { task_pool_a = 0, task_pool_b = 1, task_pool_c = 2 };

struct task_pool_t {
  semaphore_t semaphore;
  uint32_t workers = 0;
};

// Pools A, B and C, indexed by task_pool_id_t.
extern task_pool_t task_pools[3];

// 0 -> B, 1 and 2 -> A, 3 -> C.
task_pool_id_t task_pool_for_priority(uint8_t priority);

// Queues a new task once; later submits of the same task do nothing.
void submit(task_pool_id_t pool, task_t *task);
// Runs the task here when it has runs not yet started, then waits until no run
// is in progress. The task's state is 4 afterwards.
void wait(task_t *task);
// Submits through the task's executor to the pool its priority picks.
void submit(task_t *task);

// Releases each pool's semaphore by its worker count so that workers leave,
// and waits for them.
void task_pools_shutdown();

}  // namespace vantor
