#include "tools/conv/scrivel/process.h"

#include <clocale>

#include "tools/conv/scrivel/cdl.h"
#include "vcore/crc/crc.h"
#include "vcore/log/message.h"
#include "vcore/profiler/profiler.h"
#include "vcore/profiler/trace_controller.h"
#include "vcore/thread/cpu.h"
#include "vcore/thread/run_context.h"
#include "vcore/ufs/file_systems.h"

namespace vantor {

void process_startup() {
  std::setlocale(LC_ALL, "C.UTF-8");
  message_system_startup();
  cpu_startup();
  crc_tables_init();
  console_handler_startup();
  threading_startup();
  profiler_startup();
  file_systems_startup();
  trace_controller_startup(cdl_param("-trace") != -1);
}

void process_shutdown() {
  trace_controller_shutdown();
  file_systems_shutdown();
  threading_shutdown();
  profiler_shutdown();
  cpu_shutdown();
  console_handler_shutdown();
  message_system_shutdown();
}

}  // namespace vantor
