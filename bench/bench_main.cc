// Runs the benchmarks inside a started process: messages, threads and the
// file service with its io_pump thread, as the tool has them.
#include <benchmark/benchmark.h>

#include "vcore/log/message.h"
#include "vcore/thread/run_context.h"
#include "vcore/ufs/file_systems.h"

int main(int argc, char **argv) {
  vantor::message_system_startup();
  vantor::threading_startup();
  vantor::file_systems_startup();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vantor::file_systems_shutdown();
  vantor::threading_shutdown();
  vantor::message_system_shutdown();
  return 0;
}
