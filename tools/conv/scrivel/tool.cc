#include "tools/conv/scrivel/tool.h"

#include <memory>
#include <new>

#include "tools/conv/scrivel/filter_file.h"
#include "tools/conv/scrivel/path_guard.h"
#include "vcore/log/message.h"
#include "vcore/profiler/trace_scope.h"
#include "vcore/ufs/rcfs_device.h"

namespace vantor {

const char *const tool_version = "1";
const char *const tool_trace_file_name = "scrivel_trace.json";

namespace {

constexpr int32_t usage_error = 1;

// Filters every file argument of the process's own argument vector, not the
// 128 copies of the command-line module: every file counts. An option takes
// the next argument as its value, whatever it is.
int32_t filter_file_arguments(rcfs_device_t *device, text_format_t format, int argc, const char *const *argv) {
  int32_t failures = 0;
  for (int i = 1; i < argc;) {
    const char *argument = argv[i];
    // An argument that did not convert to UTF-8 could be any file; none is taken.
    if (argument == nullptr) {
      msg_error("scrivel: argument %d is not valid Unicode text; it is not converted", i);
      ++failures;
      ++i;
      continue;
    }
    if (argument[0] == '-') {
      i += 2;
      continue;
    }
    if (device == nullptr) {
      msg_error("%s: Not enough memory to set up the content root.", argument);
      ++failures;
    } else if (!file_argument_allowed(argument) || !filter_file(*device, argument, format)) {
      ++failures;
    }
    ++i;
  }
  return failures;
}

}  // namespace

int32_t run_tool(int argc, const char *const *argv) {
  trace_scope_t run_scope("tool", "run_tool");
  tool_options_t options;
  switch (read_options(argc, argv, options)) {
    case options_answer_t::usage_error: return usage_error;
    case options_answer_t::version: msg_info("version:%s", tool_version); return 0;
    case options_answer_t::convert: break;
  }
  std::unique_ptr<rcfs_device_t> device(new (std::nothrow) rcfs_device_t(options.root.c_str()));
  // Out of memory, the device can lack a tree; then no file can be converted.
  if (device && (!device->src_device || !device->cache_device || !device->dependency_device)) device.reset();
  return filter_file_arguments(device.get(), options.format, argc, argv);
}

int exit_code_from_failures(int32_t failures) {
  if (failures < 0) return 1;
  return failures > 255 ? 255 : failures;
}

}  // namespace vantor
