// The pump on Linux: a lock-free port woken by a futex, a worker thread that
// makes each positioned transfer itself, and the requester's own transfer
// while the pump is idle.

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <mutex>
#include <new>

#include "vcore/collections/arrays/arrays_base_impl.h"
#include "vcore/collections/lists/intrusive_list.h"
#include "vcore/fatal/fatal_error.h"
#include "vcore/thread/event.h"
#include "vcore/thread/thread.h"
#include "vcore/ufs/io_pump.h"
#include "vcore/ufs/io_pump_record.h"

namespace vantor {

namespace {

// The pump's port: requesters push packets, the pump takes them all at once.
// `closed_port` in the head refuses further packets once the pump has left.
io_request_record_t quit_packet;
io_request_record_t closed_port_marker;
io_request_record_t *const closed_port = &closed_port_marker;

std::atomic<io_request_record_t *> port_head{closed_port};
std::atomic<uint32_t> port_sequence{0};
// Set while the pump sleeps on port_sequence, so that only then does a post
// make the wake-up call.
std::atomic<uint32_t> pump_sleeping{0};

bool post(io_request_record_t *packet) {
  io_request_record_t *head = port_head.load(std::memory_order_relaxed);
  do {
    if (head == closed_port) return false;
    packet->port_next = head;
  } while (!port_head.compare_exchange_weak(head, packet, std::memory_order_seq_cst, std::memory_order_relaxed));
  port_sequence.fetch_add(1, std::memory_order_seq_cst);
  if (pump_sleeping.load(std::memory_order_seq_cst) != 0) futex_wake(port_sequence, 1);
  return true;
}

// All packets posted so far, oldest first; waits while there are none.
io_request_record_t *take_packets() {
  for (;;) {
    uint32_t seen = port_sequence.load(std::memory_order_acquire);
    io_request_record_t *taken = port_head.exchange(nullptr, std::memory_order_acquire);
    if (taken != nullptr) {
      io_request_record_t *oldest_first = nullptr;
      while (taken != nullptr) {
        io_request_record_t *next = taken->port_next;
        taken->port_next = oldest_first;
        oldest_first = taken;
        taken = next;
      }
      return oldest_first;
    }
    // A post after the exchange has moved the sequence past `seen`, so the
    // sleep returns at once; one that comes later sees the flag and wakes it.
    pump_sleeping.store(1, std::memory_order_seq_cst);
    if (port_head.load(std::memory_order_seq_cst) == nullptr) futex_wait(port_sequence, seen);
    pump_sleeping.store(0, std::memory_order_relaxed);
  }
}

// State private to the pump thread.
struct pump_t {
  intrusive_list_t<io_request_record_t> queue;
  uint32_t in_flight = 0;
};

bool service_started = false;  // between start and stop; start-up and shut-down only
// The pump thread comes with the first request that the requester does not
// carry out itself. A tool that makes its requests one at a time never needs
// it: scrivel -V spent a fifth of its time creating, raising, naming and
// joining a thread that did nothing.
std::mutex thread_lock;
std::atomic<thread_t *> pump_thread{nullptr};

// Requests the pump holds (posted, queued or issued), plus `inline_bit`
// while a requester carries out its own transfer. Only a requester that finds
// it 0 may do that, so an inline transfer never overtakes an earlier request
// and the pump counts it against its limit of transfers under way.
constexpr uint32_t inline_bit = 1u << 31;
std::atomic<uint32_t> pump_load{0};
std::atomic<bool> inline_allowed{true};

// Ends a request that went through the port.
void finish(io_request_record_t *record, uint8_t ok) {
  record->ok = ok;
  record->state = state_done;
  pump_load.fetch_sub(1, std::memory_order_release);
  // The last touch: after this the requester owns the record again.
  record->event->set();
}

void enqueue(pump_t &pump, io_request_record_t *record) {
  record->state = state_queued;
  pump.queue.push_back(record);
}

io_request_record_t *dequeue(pump_t &pump) { return pump.queue.pop_front(); }

void complete(pump_t &pump, io_request_record_t *record) {
  --pump.in_flight;
  bool ok = record->transferred == record->size;
  finish(record, ok ? 1 : 0);
}

// The transfer runs on this thread; its completion comes back through the
// port like any other packet, so the in-flight count is the same bookkeeping
// whether the system finishes a transfer at once or later.
void issue(pump_t &pump) {
  // A requester's own transfer takes one of the slots.
  uint32_t limit = io_pump_max_in_flight - ((pump_load.load(std::memory_order_acquire) & inline_bit) != 0 ? 1 : 0);
  while (!pump.queue.empty() && pump.in_flight < limit) {
    io_request_record_t *record = dequeue(pump);
    record->state = state_issued;
    if (!sysfs_transfer(record->type, record->file, record->buffer, record->size, record->offset,
                        &record->transferred)) {
      finish(record, 0);
      continue;
    }
    ++pump.in_flight;
    io_note_in_flight(pump.in_flight + (limit < io_pump_max_in_flight ? 1 : 0));
    post(record);
  }
}

// After the quit packet: what was issued completes as usual, everything else
// ends with ok 0 so that no requester waits forever.
void drain(pump_t &pump, io_request_record_t *packets) {
  for (;;) {
    for (io_request_record_t *packet = packets; packet != nullptr;) {
      io_request_record_t *next = packet->port_next;
      if (packet->state == state_issued)
        complete(pump, packet);
      else if (packet->state == state_posted)
        finish(packet, 0);
      packet = next;
    }
    if (pump.in_flight == 0) break;
    packets = take_packets();
  }
  while (io_request_record_t *record = dequeue(pump)) finish(record, 0);
  // Close the port and end whatever slipped in before it closed.
  io_request_record_t *late = port_head.exchange(closed_port, std::memory_order_acq_rel);
  while (late != nullptr) {
    io_request_record_t *next = late->port_next;
    finish(late, 0);
    late = next;
  }
}

// The pump runs on the processor of its latest requester. A round trip then
// hands the processor over between two threads instead of waking a second
// one, which on a virtual machine can cost a hundred microseconds a request.
std::mutex follow_lock;
pthread_t pump_identity;
bool pump_alive = false;  // under follow_lock
std::atomic<int> pump_cpu{-1};

// A refusal (a processor outside the process's set) leaves the pump where it is.
void move_pump(pthread_t pump, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pump, sizeof set, &set);
}

void follow_requester() {
  int cpu = sched_getcpu();
  if (cpu < 0 || cpu >= CPU_SETSIZE || cpu == pump_cpu.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> guard(follow_lock);
  pump_cpu.store(cpu, std::memory_order_relaxed);
  // A pump that is still coming up moves there itself.
  if (pump_alive) move_pump(pump_identity, cpu);
}

void pump_loop(thread_t *, void *) {
  {
    std::lock_guard<std::mutex> guard(follow_lock);
    pump_identity = pthread_self();
    pump_alive = true;
    int cpu = pump_cpu.load(std::memory_order_relaxed);
    if (cpu >= 0) move_pump(pump_identity, cpu);
  }
  struct leave_t {
    ~leave_t() {
      std::lock_guard<std::mutex> guard(follow_lock);
      pump_alive = false;
    }
  } leave;
  pump_t pump;
  for (;;) {
    io_request_record_t *packet = take_packets();
    while (packet != nullptr) {
      io_request_record_t *next = packet->port_next;
      if (packet == &quit_packet) {
        drain(pump, next);
        return;
      }
      if (packet->state == state_posted)
        enqueue(pump, packet);
      else if (packet->state == state_issued)
        complete(pump, packet);
      issue(pump);
      packet = next;
    }
  }
}

// When the pump holds nothing, the requester moves the bytes itself: the
// hand-off to the pump and back costs two thread switches, up to ~100 us on a
// virtual machine when the pump sleeps on the other processor, against ~2 us
// for a 4 KiB transfer from the page cache. Case A (64 MiB) made 32,768 such
// round trips. The record still ends through its event, as from the pump.
bool run_inline(io_request_record_t *record) {
  if (!inline_allowed.load(std::memory_order_relaxed)) return false;
  uint32_t idle = 0;
  if (!pump_load.compare_exchange_strong(idle, inline_bit, std::memory_order_acq_rel)) return false;
  // A stopped pump takes no requests, not even ones it would never see.
  if (port_head.load(std::memory_order_acquire) == closed_port) {
    pump_load.fetch_sub(inline_bit, std::memory_order_release);
    return false;
  }
  io_note_in_flight(1);
  record->state = state_issued;
  uint32_t moved = 0;
  bool ok = sysfs_transfer(record->type, record->file, record->buffer, record->size, record->offset, &moved) &&
            moved == record->size;
  record->ok = ok ? 1 : 0;
  record->state = state_done;
  pump_load.fetch_sub(inline_bit, std::memory_order_release);
  record->event->set();
  return true;
}

// False when the service is stopped or the thread cannot be had.
bool ensure_pump_thread() {
  if (pump_thread.load(std::memory_order_acquire) != nullptr) return true;
  std::lock_guard<std::mutex> guard(thread_lock);
  if (pump_thread.load(std::memory_order_relaxed) != nullptr) return true;
  if (port_head.load(std::memory_order_acquire) == closed_port) return false;
  auto *thread = new (std::nothrow) thread_t;
  if (thread == nullptr) return false;
  thread->name = "io_pump";
  thread->priority = 1;
  thread->start(pump_loop, nullptr);
  pump_thread.store(thread, std::memory_order_release);
  return true;
}

}  // namespace

io_request_t io_post_request(uint32_t type, sysfs_handle_t *file, void *buffer, uint32_t size, uint64_t offset) {
  if (file == nullptr || file->system < 0) return nullptr;
  io_request_record_t *record = io_take_record();
  if (record == nullptr) return nullptr;
  record->file = file->system;
  record->buffer = buffer;
  record->size = size;
  record->offset = offset;
  record->type = type;
  if (run_inline(record)) return record;
  record->state = state_posted;
  pump_load.fetch_add(1, std::memory_order_acq_rel);
  follow_requester();
  if (!ensure_pump_thread() || !post(record)) {
    pump_load.fetch_sub(1, std::memory_order_release);
    io_release_record(record);
    return nullptr;
  }
  return record;
}

bool io_pump_start() {
  if (service_started) return true;
  service_started = true;
  io_reset_peak_in_flight();
  port_head.store(nullptr, std::memory_order_release);
  return true;
}

void io_pump_stop() {
  if (!service_started) return;
  service_started = false;
  thread_t *thread;
  {
    std::lock_guard<std::mutex> guard(thread_lock);
    thread = pump_thread.load(std::memory_order_acquire);
    // Without a thread nothing was ever posted; closing the port refuses
    // what comes now.
    if (thread == nullptr) port_head.store(closed_port, std::memory_order_release);
  }
  if (thread != nullptr) {
    quit_packet.state = 0;
    post(&quit_packet);
    thread->join();
    delete thread;
    pump_thread.store(nullptr, std::memory_order_release);
  }
  io_drop_idle_events();
}

bool io_pump_allow_inline(bool allowed) { return inline_allowed.exchange(allowed, std::memory_order_relaxed); }

bool io_pump_offers_inline() { return true; }

int io_pump_processor() { return pump_cpu.load(std::memory_order_relaxed); }

uint32_t io_pump_posted_packets() { return port_sequence.load(std::memory_order_acquire); }

}  // namespace vantor
