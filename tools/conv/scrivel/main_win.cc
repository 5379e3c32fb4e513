#include <cstdint>

#include "tools/conv/scrivel/cdl.h"
#include "tools/conv/scrivel/process.h"
#include "tools/conv/scrivel/tool.h"
#include "tools/conv/scrivel/utf16_arguments.h"

// The command line as UTF-16 (wmain, linked with -municode): the ANSI argument
// vector would already have replaced what the code page cannot hold with "?".
int wmain(int argc, wchar_t **argv) {
  static_assert(sizeof(wchar_t) == sizeof(uint16_t), "Windows' wide characters are UTF-16 units");
  vantor::utf16_arguments_t arguments;
  // Without memory for the copies there are no arguments, which the tool
  // reports as "not enough parameters".
  arguments.convert(argc, reinterpret_cast<const uint16_t *const *>(argv));
  vantor::cdl_init(arguments.convertible_prefix(), arguments.argv());
  vantor::process_startup();
  int32_t result = vantor::run_tool(arguments.argc(), arguments.argv());
  vantor::process_shutdown();
  return vantor::exit_code_from_failures(result);
}
