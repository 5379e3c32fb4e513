// The pump on Windows: a completion port that carries both the requests that
// requesters post and the completions of the overlapped transfers the pump
// issued, with at most io_pump_max_in_flight of those at the system.

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>

#include "vcore/collections/lists/intrusive_list.h"
#include "vcore/thread/event.h"
#include "vcore/thread/thread.h"
#include "vcore/ufs/io_pump.h"
#include "vcore/ufs/io_pump_record.h"
#include "vcore/ufs/io_pump_win.h"

namespace vantor {

namespace {

static_assert(sizeof(OVERLAPPED) <= sizeof(io_request_record_t::system), "the record holds an OVERLAPPED");

// The status an OVERLAPPED keeps while its transfer is under way.
constexpr ULONG_PTR status_pending = 259;

OVERLAPPED *overlapped_of(io_request_record_t *record) { return reinterpret_cast<OVERLAPPED *>(record->system); }

io_request_record_t *record_of(OVERLAPPED *overlapped) {
  return reinterpret_cast<io_request_record_t *>(reinterpret_cast<char *>(overlapped) -
                                                 offsetof(io_request_record_t, system));
}

// Requests are posted under the lock, so that once stop has closed the door
// no request can land in the port behind the quit packet.
std::mutex port_lock;
HANDLE port = nullptr;
bool accepting = false;  // under port_lock
thread_t *pump_thread = nullptr;
std::atomic<uint32_t> posted_packets{0};
std::atomic<bool> inline_allowed{true};

// State private to the pump thread.
struct pump_t {
  intrusive_list_t<io_request_record_t> queue;
  // Those handed to the system, through the same links: a record is never
  // queued and issued at once.
  intrusive_list_t<io_request_record_t> issued;
  uint32_t in_flight = 0;
};

void finish(io_request_record_t *record, uint8_t ok) {
  record->ok = ok;
  record->state = state_done;
  // The last touch: after this the requester owns the record again.
  record->event->set();
}

void complete(pump_t &pump, io_request_record_t *record, DWORD bytes) {
  --pump.in_flight;
  pump.issued.remove(record);
  bool pending = overlapped_of(record)->Internal == status_pending;
  finish(record, !pending && bytes == record->size ? 1 : 0);
}

bool post_packet(DWORD bytes, OVERLAPPED *overlapped) {
  if (!PostQueuedCompletionStatus(port, bytes, 0, overlapped)) return false;
  posted_packets.fetch_add(1, std::memory_order_relaxed);
  return true;
}

// A test that replaced the transfer step sees its step called here; the
// completion then comes through the port as the system's would.
bool issue_through_step(io_request_record_t *record) {
  uint32_t moved = 0;
  if (!sysfs_transfer(record->type, record->file, record->buffer, record->size, record->offset, &moved)) return false;
  OVERLAPPED *overlapped = overlapped_of(record);
  overlapped->Internal = 0;
  overlapped->InternalHigh = moved;
  return post_packet(moved, overlapped);
}

bool issue_one(io_request_record_t *record) {
  if (sysfs_transfer_step != sysfs_native_step) return issue_through_step(record);
  OVERLAPPED *overlapped = overlapped_of(record);
  *overlapped = OVERLAPPED{};
  overlapped->Offset = DWORD(record->offset);
  overlapped->OffsetHigh = DWORD(record->offset >> 32);
  HANDLE file = reinterpret_cast<HANDLE>(record->file);
  BOOL started = record->type == io_type_read ? ReadFile(file, record->buffer, record->size, nullptr, overlapped)
                                              : WriteFile(file, record->buffer, record->size, nullptr, overlapped);
  // Done at once or pending (error 997): either way its packet comes later.
  return started || GetLastError() == ERROR_IO_PENDING;
}

void issue(pump_t &pump) {
  while (!pump.queue.empty() && pump.in_flight < io_pump_max_in_flight) {
    io_request_record_t *record = pump.queue.pop_front();
    record->state = state_issued;
    if (!issue_one(record)) {
      finish(record, 0);
      continue;
    }
    ++pump.in_flight;
    pump.issued.push_back(record);
    io_note_in_flight(pump.in_flight);
  }
}

// After the quit packet: queued requests end with ok 0, and the pump stays
// for the completions of those it issued, so that no requester waits forever
// and no transfer outlives the buffer of a request that was ended. Those are
// cancelled first: a transfer that the system never ends (a file on a server
// that is gone) would keep the stop waiting for ever. A cancelled one still
// completes through the port, with ERROR_OPERATION_ABORTED.
void drain(pump_t &pump) {
  while (io_request_record_t *record = pump.queue.pop_front()) finish(record, 0);
  for (io_request_record_t *record = pump.issued.head; record != nullptr; record = record->next)
    CancelIoEx(reinterpret_cast<HANDLE>(record->file), overlapped_of(record));
  while (pump.in_flight != 0) {
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    OVERLAPPED *overlapped = nullptr;
    BOOL got = GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, INFINITE);
    if (overlapped == nullptr) {
      if (!got) return;  // the port itself failed; nothing more will come
      continue;
    }
    io_request_record_t *record = record_of(overlapped);
    if (record->state == state_issued)
      complete(pump, record, bytes);
    else if (record->state == state_posted)
      finish(record, 0);
  }
}

void pump_loop(thread_t *, void *) {
  pump_t pump;
  for (;;) {
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    OVERLAPPED *overlapped = nullptr;
    BOOL got = GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, INFINITE);
    // The quit packet, or a port that failed and will deliver nothing more.
    if (overlapped == nullptr) break;
    io_request_record_t *record = record_of(overlapped);
    if (record->state == state_posted) {
      record->state = state_queued;
      pump.queue.push_back(record);
    } else if (record->state == state_issued) {
      // A failed transfer arrives with got false and the bytes it moved.
      (void)got;
      complete(pump, record, bytes);
    }
    issue(pump);
  }
  drain(pump);
}

}  // namespace

io_request_t io_post_request(uint32_t type, sysfs_handle_t *file, void *buffer, uint32_t size, uint64_t offset) {
  if (file == nullptr || reinterpret_cast<HANDLE>(file->system) == INVALID_HANDLE_VALUE) return nullptr;
  io_request_record_t *record = io_take_record();
  if (record == nullptr) return nullptr;
  record->file = file->system;
  record->buffer = buffer;
  record->size = size;
  record->offset = offset;
  record->type = type;
  record->state = state_posted;
  bool posted;
  {
    std::lock_guard<std::mutex> guard(port_lock);
    posted = accepting && post_packet(0, overlapped_of(record));
  }
  if (!posted) {
    io_release_record(record);
    return nullptr;
  }
  return record;
}

bool io_pump_bind(void *handle) {
  std::lock_guard<std::mutex> guard(port_lock);
  return accepting && CreateIoCompletionPort(static_cast<HANDLE>(handle), port, 0, 0) == port;
}

bool io_pump_start() {
  std::lock_guard<std::mutex> guard(port_lock);
  if (accepting) return true;
  port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  if (port == nullptr) return false;
  auto *thread = new (std::nothrow) thread_t;
  if (thread == nullptr) {
    CloseHandle(port);
    port = nullptr;
    return false;
  }
  io_reset_peak_in_flight();
  thread->name = "io_pump";
  thread->priority = 1;
  thread->start(pump_loop, nullptr);
  pump_thread = thread;
  accepting = true;
  return true;
}

void io_pump_stop() {
  {
    std::lock_guard<std::mutex> guard(port_lock);
    if (!accepting) return;
    accepting = false;
  }
  // Every request was posted before the door closed, so it is ahead of the
  // quit packet in the port.
  while (!post_packet(0, nullptr)) Sleep(1);
  pump_thread->join();
  delete pump_thread;
  pump_thread = nullptr;
  CloseHandle(port);
  port = nullptr;
  io_drop_idle_events();
}

// Every request goes through the port here: the system runs the transfers
// while the pump waits, so a requester's own transfer would save nothing.
bool io_pump_allow_inline(bool allowed) { return inline_allowed.exchange(allowed, std::memory_order_relaxed); }

bool io_pump_offers_inline() { return false; }

// The pump is not moved between processors here.
int io_pump_processor() { return -1; }

uint32_t io_pump_posted_packets() { return posted_packets.load(std::memory_order_acquire); }

}  // namespace vantor
