#pragma once

// Between the Windows file table and the Windows pump.

namespace vantor {

// Binds an open file handle to the pump's completion port (key 0), so that
// its transfers complete there. False while the pump is stopped.
bool io_pump_bind(void *handle);

}  // namespace vantor
