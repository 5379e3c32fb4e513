#include "vcore/ufs/io_pump.h"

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

namespace vantor {

namespace {

constexpr uint32_t state_posted = 1;
constexpr uint32_t state_queued = 2;
constexpr uint32_t state_issued = 3;
constexpr uint32_t state_done = 4;

// One started read or write. The requester fills it and posts it; from then
// on only the pump touches it until its event is set.
struct alignas(16) io_request_record_t {
  io_request_record_t *next;  // the pump's queue
  io_request_record_t *prev;
  uint32_t state;
  uint32_t type;
  void *buffer;
  uint32_t size;
  uint64_t offset;
  uint32_t transferred;  // bytes the pump thread moved, set before it posts the completion
  intptr_t file;
  event_t *event;
  uint8_t ok;
  io_request_record_t *port_next;  // link while the record waits in the port
};

// Records come in blocks of 18, 36, 72, ... kept until the process ends; a
// steady stream of requests allocates nothing once warm.
struct request_block_t {
  request_block_t *next_block;
  uint32_t count;
};

constexpr size_t block_header_bytes = (sizeof(request_block_t) + 15) / 16 * 16;

struct request_pool_t {
  std::mutex lock;  // the free list and the live count
  io_request_record_t *free_list = nullptr;
  request_block_t *blocks = nullptr;
  uint32_t next_block_count = 18;
  uint32_t live = 0;
};

struct event_pool_t {
  std::mutex lock;
  array_dyn_t<event_t *> idle;
  // Events in existence. The idle array always has room for all of them, so
  // that putting one back never fails: an event that could not go back would
  // have to be deleted while the pump may still be inside its set().
  uint32_t made = 0;
};

// Never destroyed: requests may still be released while static objects go.
alignas(request_pool_t) unsigned char request_pool_storage[sizeof(request_pool_t)];
alignas(event_pool_t) unsigned char event_pool_storage[sizeof(event_pool_t)];

request_pool_t &request_pool() {
  static request_pool_t *pool = new (request_pool_storage) request_pool_t;
  return *pool;
}

event_pool_t &event_pool() {
  static event_pool_t *pool = new (event_pool_storage) event_pool_t;
  return *pool;
}

void *default_allocate(size_t bytes) { return ::operator new(bytes, std::align_val_t(16), std::nothrow); }

void pool_free(void *memory) { ::operator delete(memory, std::align_val_t(16)); }

// A new manual-reset event with room for it in the idle array; null when
// either cannot be had.
event_t *make_event(event_pool_t &events) {
  if (!events.idle.reserve(events.made + 1)) return nullptr;
  void *memory = io_pump_allocate(sizeof(event_t));
  if (memory == nullptr) return nullptr;
  ++events.made;
  return new (memory) event_t(true);
}

void destroy_event(event_t *event) {
  event->~event_t();
  pool_free(event);
}

bool grow_request_pool(request_pool_t &pool) {
  uint32_t count = pool.next_block_count;
  size_t bytes = block_header_bytes + size_t(count) * sizeof(io_request_record_t);
  void *memory = io_pump_allocate(bytes);
  if (memory == nullptr) return false;
  auto *block = static_cast<request_block_t *>(memory);
  block->next_block = pool.blocks;
  block->count = count;
  pool.blocks = block;
  auto *records = reinterpret_cast<io_request_record_t *>(static_cast<char *>(memory) + block_header_bytes);
  for (uint32_t i = count; i-- > 0;) {
    records[i].next = pool.free_list;
    pool.free_list = &records[i];
  }
  pool.next_block_count = count * 2;
  return true;
}

// Request lock first, event lock inside it.
io_request_record_t *take_record() {
  request_pool_t &pool = request_pool();
  std::lock_guard<std::mutex> guard(pool.lock);
  if (pool.free_list == nullptr && !grow_request_pool(pool)) return nullptr;
  io_request_record_t *record = pool.free_list;
  event_t *event;
  {
    event_pool_t &events = event_pool();
    std::lock_guard<std::mutex> event_guard(events.lock);
    if (events.idle.count != 0) {
      event = events.idle[events.idle.count - 1];
      events.idle.remove_fast(events.idle.count - 1);
      event->reset();
    } else {
      event = make_event(events);
      if (event == nullptr) return nullptr;
    }
  }
  pool.free_list = record->next;
  ++pool.live;
  *record = io_request_record_t{};
  record->event = event;
  return record;
}

void release_record(io_request_record_t *record) {
  request_pool_t &pool = request_pool();
  std::lock_guard<std::mutex> guard(pool.lock);
  {
    event_pool_t &events = event_pool();
    std::lock_guard<std::mutex> event_guard(events.lock);
    // Cannot fail: make_event reserved the room. Should it ever, the event
    // is dropped rather than deleted under a pump that may still set it.
    events.idle.append(record->event);
  }
  record->event = nullptr;
  record->next = pool.free_list;
  pool.free_list = record;
  --pool.live;
}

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

std::atomic<uint32_t> peak_in_flight{0};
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

void note_in_flight(uint32_t now) {
  if (now > peak_in_flight.load(std::memory_order_relaxed)) peak_in_flight.store(now, std::memory_order_relaxed);
}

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
    note_in_flight(pump.in_flight + (limit < io_pump_max_in_flight ? 1 : 0));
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
  note_in_flight(1);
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

io_request_t post_request(uint32_t type, sysfs_handle_t *file, void *buffer, uint32_t size, uint64_t offset) {
  if (file == nullptr || file->system < 0) return nullptr;
  io_request_record_t *record = take_record();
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
    release_record(record);
    return nullptr;
  }
  return record;
}

}  // namespace

void *(*io_pump_allocate)(size_t bytes) = default_allocate;

bool io_pump_start() {
  if (service_started) return true;
  service_started = true;
  peak_in_flight.store(0, std::memory_order_relaxed);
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
  event_pool_t &events = event_pool();
  std::lock_guard<std::mutex> guard(events.lock);
  for (event_t *event : events.idle) destroy_event(event);
  events.made -= events.idle.count;
  events.idle.clear();
}

io_request_t io_pump_read(sysfs_handle_t *file, void *buffer, uint32_t size, uint64_t offset) {
  return post_request(io_type_read, file, buffer, size, offset);
}

io_request_t io_pump_write(sysfs_handle_t *file, const void *buffer, uint32_t size, uint64_t offset) {
  // The pump only reads from a write's buffer.
  return post_request(io_type_write, file, const_cast<void *>(buffer), size, offset);
}

bool io_pump_is_done(io_request_t request) { return static_cast<io_request_record_t *>(request)->event->is_set(); }

bool io_pump_wait(io_request_t request) {
  auto *record = static_cast<io_request_record_t *>(request);
  record->event->wait();
  bool ok = record->ok != 0;
  release_record(record);
  return ok;
}

void io_pump_release(io_request_t request) {
  auto *record = static_cast<io_request_record_t *>(request);
  record->event->wait();
  release_record(record);
}

bool io_pump_allow_inline(bool allowed) { return inline_allowed.exchange(allowed, std::memory_order_relaxed); }

uint32_t io_requests_in_use() {
  request_pool_t &pool = request_pool();
  std::lock_guard<std::mutex> guard(pool.lock);
  return pool.live;
}

uint32_t io_pump_peak_in_flight() { return peak_in_flight.load(std::memory_order_relaxed); }

int io_pump_processor() { return pump_cpu.load(std::memory_order_relaxed); }

uint32_t io_pump_posted_packets() { return port_sequence.load(std::memory_order_acquire); }

}  // namespace vantor
