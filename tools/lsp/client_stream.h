#pragma once

#include <cstddef>

namespace vantor {

// The byte streams to and from the client: standard input and output, as
// raw bytes. One implementation per platform.

// Prepares both streams: raw bytes, a vanished reader is a failed write (not
// a signal), and standard output belongs to the protocol alone.
void client_stream_startup();
// Reads at most `capacity` bytes; answers false on a read error, and true
// with `got` 0 at the end of the input.
bool client_stream_read(char *buffer, size_t capacity, size_t &got);
// True when bytes can be read at once, without waiting for the client.
bool client_stream_ready();
// Writes all `count` bytes; false when the client is gone.
bool client_stream_write(const char *bytes, size_t count);

}  // namespace vantor
