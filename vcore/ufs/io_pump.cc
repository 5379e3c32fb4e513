#include <atomic>
#include <mutex>
#include <new>

#include "vcore/collections/arrays/arrays_base_impl.h"
#include "vcore/ufs/io_pump.h"
#include "vcore/ufs/io_pump_record.h"

namespace vantor {

namespace {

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

}  // namespace

// Request lock first, event lock inside it.
io_request_record_t *io_take_record() {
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

void io_release_record(io_request_record_t *record) {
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

void io_drop_idle_events() {
  event_pool_t &events = event_pool();
  std::lock_guard<std::mutex> guard(events.lock);
  for (event_t *event : events.idle) destroy_event(event);
  events.made -= events.idle.count;
  events.idle.clear();
}

namespace {
std::atomic<uint32_t> peak_in_flight{0};
}  // namespace

void io_note_in_flight(uint32_t now) {
  if (now > peak_in_flight.load(std::memory_order_relaxed)) peak_in_flight.store(now, std::memory_order_relaxed);
}

void io_reset_peak_in_flight() { peak_in_flight.store(0, std::memory_order_relaxed); }

uint32_t io_pump_peak_in_flight() { return peak_in_flight.load(std::memory_order_relaxed); }

void *(*io_pump_allocate)(size_t bytes) = default_allocate;

io_request_t io_pump_read(sysfs_handle_t *file, void *buffer, uint32_t size, uint64_t offset) {
  return io_post_request(io_type_read, file, buffer, size, offset);
}

io_request_t io_pump_write(sysfs_handle_t *file, const void *buffer, uint32_t size, uint64_t offset) {
  // The pump only reads from a write's buffer.
  return io_post_request(io_type_write, file, const_cast<void *>(buffer), size, offset);
}

bool io_pump_is_done(io_request_t request) { return static_cast<io_request_record_t *>(request)->event->is_set(); }

bool io_pump_wait(io_request_t request) {
  auto *record = static_cast<io_request_record_t *>(request);
  record->event->wait();
  bool ok = record->ok != 0;
  io_release_record(record);
  return ok;
}

void io_pump_release(io_request_t request) {
  auto *record = static_cast<io_request_record_t *>(request);
  record->event->wait();
  io_release_record(record);
}

uint32_t io_requests_in_use() {
  request_pool_t &pool = request_pool();
  std::lock_guard<std::mutex> guard(pool.lock);
  return pool.live;
}

}  // namespace vantor
