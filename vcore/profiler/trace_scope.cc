#include "vcore/profiler/trace_scope.h"

#include "vcore/profiler/trace_controller.h"

namespace vantor {

trace_scope_t::trace_scope_t(const char *category, const char *name, trace_result_t initial)
    : slot(trace_controller_t::no_slot), result(initial) {
  if (!trace_recording()) return;
  controller_id = trace_controller->id;
  slot = trace_controller->begin_event(category, name);
}

void trace_scope_t::set_size(uint64_t bytes) {
  size = bytes;
  has_size = true;
}

void trace_scope_t::end() {
  if (slot == trace_controller_t::no_slot) return;
  // A controller that was replaced since the scope began no longer holds the slot.
  if (trace_controller != nullptr && trace_controller->id == controller_id)
    trace_controller->end_event(slot, has_size ? &size : nullptr, result);
  slot = trace_controller_t::no_slot;
}

}  // namespace vantor
