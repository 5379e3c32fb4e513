/*
 * Runs the start-up steps of the process services from one ordered table and their shut-down in
 * reverse, undoing only the steps that actually started. A start-up for a test skips the tool-only
 * steps and may install its own file service before the file systems come up.
 */
#include "tools/conv/scrivel/process.h"

#include <clocale>
#include <cstddef>

#include "tools/conv/scrivel/options.h"
#include "tools/conv/scrivel/standard_streams.h"
#include "tools/conv/scrivel/tool.h"
#include "vcore/crc/crc.h"
#include "vcore/log/message.h"
#include "vcore/profiler/profiler.h"
#include "vcore/profiler/trace_controller.h"
#include "vcore/thread/cpu.h"
#include "vcore/thread/run_context.h"
#include "vcore/ufs/file_systems.h"
#include "vcore/ufs/sysfs_io.h"

namespace vantor {

namespace {

void set_locale() { std::setlocale(LC_ALL, "C.UTF-8"); }
void start_trace_controller() { trace_controller_startup(trace_requested(), tool_trace_file_name); }

// One service: its start, its undo, and whether it runs only when services.tool is set.
struct step_t {
  void (*startup)();
  void (*shutdown)();  // null: nothing to undo
  bool tool_only;
};

// One list for both directions, so shut-down is always start-up reversed.
constexpr step_t steps[] = {
    {guard_standard_streams, nullptr, true},
    {set_locale, nullptr, false},
    {message_system_startup, message_system_shutdown, false},
    {cpu_startup, cpu_shutdown, false},
    {crc_tables_init, nullptr, false},
    {console_handler_startup, console_handler_shutdown, true},
    {threading_startup, threading_shutdown, false},
    {profiler_startup, profiler_shutdown, true},
    {file_systems_startup, file_systems_shutdown, false},
    {start_trace_controller, trace_controller_shutdown, true},
};
constexpr size_t step_count = sizeof steps / sizeof steps[0];

// Set as each step starts and cleared as it is undone, so a shut-down without a start-up, or a
// second shut-down, calls nothing.
bool started[step_count] = {};

}  // namespace

void process_startup(const process_services_t &services) {
  // The file systems start on the table they find set.
  if (services.file_service != nullptr) sysfs_io = services.file_service;
  for (size_t i = 0; i < step_count; ++i) {
    if (steps[i].tool_only && !services.tool) continue;
    steps[i].startup();
    started[i] = true;
  }
}

void process_shutdown() {
  // Counting down with i-- > 0 reaches index 0 without wrapping the unsigned index.
  for (size_t i = step_count; i-- > 0;) {
    if (!started[i]) continue;
    started[i] = false;
    if (steps[i].shutdown != nullptr) steps[i].shutdown();
  }
}

}  // namespace vantor
