/*
 * Runs the tool between process startup and shutdown and turns its failure count into the exit
 * code.
 */
#include "tools/conv/scrivel/cdl.h"
#include "tools/conv/scrivel/process.h"
#include "tools/conv/scrivel/tool.h"

int main(int argc, char **argv) {
  vantor::cdl_init(argc, argv);
  vantor::process_startup();
  int32_t result = vantor::run_tool(argc, argv);
  vantor::process_shutdown();
  return vantor::exit_code_from_failures(result);
}
