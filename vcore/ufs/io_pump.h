#pragma once

#include <cstddef>
#include <cstdint>

#include "vcore/ufs/sysfs_io.h"

namespace vantor {

// The io_pump thread carries out the positioned reads and writes of the file
// service. A request is posted to the pump's port, queued there, issued when
// fewer than io_pump_max_in_flight are under way, completed, and its requester
// signalled through the request's own event; that event is the only way a
// requester learns that the request ended. When the pump holds no request at
// all, the requester carries out the transfer itself, in the same order and
// with the same result and event.
constexpr uint32_t io_pump_max_in_flight = 8;

// Opens the pump's port. True. The pump thread ("io_pump", highest priority)
// starts with the first request that the requester does not carry out itself.
bool io_pump_start();
// Stops it: requests still queued end with `ok` 0 and their events are
// signalled; nothing can be posted afterwards, and the thread is joined.
void io_pump_stop();

io_request_t io_pump_read(sysfs_handle_t *file, void *buffer, uint32_t size, uint64_t offset);
io_request_t io_pump_write(sysfs_handle_t *file, const void *buffer, uint32_t size, uint64_t offset);
bool io_pump_is_done(io_request_t request);
bool io_pump_wait(io_request_t request);
void io_pump_release(io_request_t request);

// Whether a requester may carry out its own transfer while the pump holds no
// request (on by default); answers the previous setting. With it off every
// request goes through the pump thread.
bool io_pump_allow_inline(bool allowed);
// Whether this platform's pump lets a requester carry out its own transfer at
// all; where it does not, every request goes through the port whatever the
// setting above.
bool io_pump_offers_inline();

// Where the request and event pools get their memory (16-byte aligned, freed
// with the aligned operator delete); null makes the request fail. A test
// swaps it to see the pools unable to grow.
extern void *(*io_pump_allocate)(size_t bytes);

// Records taken from the request pool and not yet released.
uint32_t io_requests_in_use();
// The most requests ever under way at once since the pump started.
uint32_t io_pump_peak_in_flight();
// The processor the pump thread was last moved to, so that it runs where its
// requester runs; -1 before the first request.
int io_pump_processor();
// Packets posted to the pump's port so far (requests, completions, the quit).
uint32_t io_pump_posted_packets();

}  // namespace vantor
