#pragma once

#include <cstdint>
#include <mutex>

#include "vcore/collections/arrays/arrays_base_impl.h"
#include "vcore/collections/strings/string.h"
#include "vcore/profiler/trace_event.h"
#include "vcore/profiler/trace_file.h"

namespace vantor {

// Collects the events of one run in memory, in the order they began, and
// appends them to the trace file when it is flushed. When tracing is off it
// records nothing and never touches the file.
class trace_controller_t final {
 public:
  static constexpr uint32_t no_slot = 0xFFFFFFFFu;

  // Tells the controllers of one process apart, so that a scope never ends
  // an event of a later controller.
  uint32_t id = 0;
  bool enabled = false;
  string_dyn_t path;
  uint32_t pid = 0;
  uint32_t tid = 0;  // the thread that made the controller, named "main"
  array_dyn_t<trace_event_t> events;
  // Events may begin and end on any thread.
  std::mutex lock;

  // With tracing on, records the events "PROCESS" (from the profiler's
  // process entry to the flush) and "startup" (from the process entry to now).
  trace_controller_t(bool tracing, const char *trace_path);
  trace_controller_t(const trace_controller_t &) = delete;
  trace_controller_t &operator=(const trace_controller_t &) = delete;

  // Starts an event now; answers its slot, or no_slot when nothing is recorded.
  uint32_t begin_event(const char *category, const char *name);
  // Ends the event of `slot` now, with its arguments.
  void end_event(uint32_t slot, const uint64_t *size, trace_result_t result);
  // Ends every open event, then appends everything to the trace file and
  // forgets it; scopes begun before do not reach later events. Answers true when nothing had to be written or it was
  // written.
  bool flush();

 private:
  void end_locked(uint32_t slot, uint64_t now);
};

extern trace_controller_t *trace_controller;

// Creates the trace controller; start-up calls it last, with whether "-trace"
// was given. The events go to `trace_path`, which the program names.
void trace_controller_startup(bool tracing, const char *trace_path);
// Flushes and destroys the trace controller; shut-down calls it first.
void trace_controller_shutdown();
// Whether events are being recorded.
bool trace_recording();

}  // namespace vantor
