#pragma once

#include <cstdint>

#include "vcore/profiler/trace_event.h"

namespace vantor {

// One complete event from construction to end() or destruction. Does nothing
// unless the trace controller records. A scope made with
// trace_result_failed reports "failed" unless it is ended with success, so an
// early return shows up as a failure without further code.
class trace_scope_t final {
 public:
  trace_scope_t(const char *category, const char *name, trace_result_t result = trace_result_none);
  ~trace_scope_t() { end(); }
  trace_scope_t(const trace_scope_t &) = delete;
  trace_scope_t &operator=(const trace_scope_t &) = delete;

  // The "size" argument, in bytes.
  void set_size(uint64_t bytes);
  void set_result(bool ok) { result = ok ? trace_result_ok : trace_result_failed; }
  // Ends the event now; later calls and the destructor do nothing.
  void end();
  void end(bool ok) {
    set_result(ok);
    end();
  }

 private:
  uint32_t controller_id = 0;
  uint32_t slot;
  uint64_t size = 0;
  bool has_size = false;
  trace_result_t result;
};

}  // namespace vantor
