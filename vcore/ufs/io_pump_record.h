#pragma once

// The shared core of the io_pump: request records, their pools, and the
// requester's side of a request (is done, wait, release). The port, the pump
// thread and the issuing of transfers belong to each platform's file.

#include <cstddef>
#include <cstdint>

#include "vcore/thread/event.h"
#include "vcore/ufs/io_pump.h"

namespace vantor {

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
  // The platform's own record of the transfer (OVERLAPPED on Windows).
  alignas(8) unsigned char system[48];
};

// A cleared record with an event of its own that is not set; null when the
// pools cannot grow.
io_request_record_t *io_take_record();
// Gives the record and its event back; the event is set and no thread
// touches the record any more.
void io_release_record(io_request_record_t *record);
// Posts a transfer to the platform's pump; null when it cannot be posted.
io_request_t io_post_request(uint32_t type, sysfs_handle_t *file, void *buffer, uint32_t size, uint64_t offset);
// Destroys the idle events, at stop.
void io_drop_idle_events();

// The most transfers under way at once, kept by the platform's pump.
void io_note_in_flight(uint32_t now);
void io_reset_peak_in_flight();

}  // namespace vantor
