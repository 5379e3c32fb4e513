#include "tools/conv/scrivel/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>

#include "tools/conv/scrivel/options.h"
#include "tools/conv/scrivel/tool.h"
#include "vcore/crc/crc.h"
#include "vcore/log/message.h"
#include "vcore/profiler/profiler.h"
#include "vcore/profiler/trace_controller.h"
#include "vcore/thread/cpu.h"
#include "vcore/thread/run_context.h"
#include "vcore/ufs/file_systems.h"

namespace vantor {

namespace {

// A process started with standard input, output or error closed would hand
// that descriptor to the first file it opens, and the console would write
// into it (a warning into the user's trace file). Those left closed are
// opened on /dev/null first.
void open_standard_descriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // open answers the lowest free descriptor, which is this one.
    int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (opened > 2) ::close(opened);
  }
}

}  // namespace

void process_startup() {
  open_standard_descriptors();
  std::setlocale(LC_ALL, "C.UTF-8");
  message_system_startup();
  cpu_startup();
  crc_tables_init();
  console_handler_startup();
  threading_startup();
  profiler_startup();
  file_systems_startup();
  trace_controller_startup(trace_requested(), tool_trace_file_name);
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
