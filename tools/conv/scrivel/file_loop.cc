#include <memory>
#include <new>

#include "tools/conv/scrivel/filter_file.h"
#include "tools/conv/scrivel/path_guard.h"
#include "tools/conv/scrivel/tool.h"
#include "vcore/log/message.h"
#include "vcore/ufs/fs_device.h"

namespace vantor {

bool is_directory(const char *path) {
  if (system_device == nullptr) return false;
  file_info_t info{};
  return system_device->stat(path, &info) && info.kind == file_kind_folder;
}

int32_t run_file_loop(const string &root, text_format_t format, int argc, const char *const *argv) {
  std::unique_ptr<rcfs_device_t> device(new (std::nothrow) rcfs_device_t(root.c_str()));
  int32_t failures = 0;
  // The process's own argument vector, not the 128 copies of the command-line
  // module: every file argument counts. An option takes the next argument as
  // its value, whatever it is.
  for (int i = 1; i < argc;) {
    const char *argument = argv[i] != nullptr ? argv[i] : "";
    if (argument[0] == '-') {
      i += 2;
      continue;
    }
    if (!device) {
      msg_error("%s: Not enough memory to set up the content root.", argument);
      ++failures;
    } else if (!file_argument_allowed(argument) || !filter_file(*device, argument, format)) {
      ++failures;
    }
    ++i;
  }
  device.reset();
  return failures;
}

}  // namespace vantor
