#include "vcore/profiler/trace_controller.h"

#include <new>

#include "vcore/log/message.h"
#include "vcore/profiler/profiler.h"

namespace vantor {

trace_controller_t *trace_controller = nullptr;

namespace {

// Duration of an event that has begun and not yet ended.
constexpr uint64_t open_duration = UINT64_MAX;

uint32_t last_controller_id = 0;

}  // namespace

trace_controller_t::trace_controller_t(bool tracing, const char *trace_path)
    : id(++last_controller_id),
      enabled(tracing),
      path(trace_path),
      pid(profiler_process_id()),
      tid(profiler_thread_id()) {
  if (!enabled) return;
  uint64_t origin = profiler_process != nullptr ? profiler_process->origin : profiler_now();
  uint32_t process_slot =
      begin_event("process", profiler_process != nullptr ? profiler_process->name.c_str() : "PROCESS");
  uint32_t startup = begin_event("process", "startup");
  std::lock_guard<std::mutex> guard(lock);
  // Both began when the process entry was made, before the controller existed.
  if (process_slot != no_slot) events[process_slot].start = origin;
  if (startup != no_slot) {
    events[startup].start = origin;
    end_locked(startup, profiler_now());
  }
}

uint32_t trace_controller_t::begin_event(const char *category, const char *name) {
  if (!enabled) return no_slot;
  uint64_t now = profiler_now();
  std::lock_guard<std::mutex> guard(lock);
  trace_event_t *event = events.append_new();
  if (event == nullptr) return no_slot;
  // A name that could not be kept whole still marks the time.
  event->name.assign(name);
  event->category = category;
  event->start = now;
  event->duration = open_duration;
  event->pid = pid;
  event->tid = profiler_thread_id();
  return events.count - 1;
}

void trace_controller_t::end_locked(uint32_t slot, uint64_t now) {
  trace_event_t &event = events[slot];
  if (event.duration != open_duration) return;
  event.duration = now > event.start ? now - event.start : 0;
}

void trace_controller_t::end_event(uint32_t slot, const uint64_t *size, trace_result_t result) {
  if (slot == no_slot) return;
  uint64_t now = profiler_now();
  std::lock_guard<std::mutex> guard(lock);
  // Events of an earlier flush are gone.
  if (slot >= events.count) return;
  trace_event_t &event = events[slot];
  if (size != nullptr) {
    event.size = *size;
    event.has_size = true;
  }
  event.result = result;
  end_locked(slot, now);
}

bool trace_controller_t::flush() {
  if (!enabled) return true;
  uint32_t shutdown = begin_event("process", "shutdown");
  std::lock_guard<std::mutex> guard(lock);
  if (events.empty()) return true;
  string_dyn_t text;
  bool ok =
      append_trace_names(text, profiler_process != nullptr ? profiler_process->name.c_str() : "PROCESS", pid, tid);
  ok &= text.append(",\n");
  // The ending of the events of this run is the last moment they can show.
  uint64_t now = profiler_now();
  if (shutdown != no_slot) end_locked(shutdown, now);
  for (trace_event_t &event : events) {
    if (event.duration == open_duration) event.duration = now > event.start ? now - event.start : 0;
    ok &= append_trace_event(text, event);
    ok &= text.append(",\n");
  }
  events.clear();
  // Scopes still open refer to slots that are gone.
  id = ++last_controller_id;
  if (!ok) {
    msg_warning("[profiler] Not enough memory for the trace events; none are written.");
    return false;
  }
  return trace_file_write(path.c_str(), text);
}

void trace_controller_startup(bool tracing, const char *trace_path) {
  if (trace_controller == nullptr) trace_controller = new (std::nothrow) trace_controller_t(tracing, trace_path);
}

void trace_controller_shutdown() {
  if (trace_controller == nullptr) return;
  trace_controller->flush();
  delete trace_controller;
  trace_controller = nullptr;
}

bool trace_recording() { return trace_controller != nullptr && trace_controller->enabled; }

}  // namespace vantor
