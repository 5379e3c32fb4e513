#include "tools/conv/scrivel/options.h"

#include <cstring>

#include "tools/conv/scrivel/cdl.h"
#include "tools/conv/scrivel/path_guard.h"
#include "vcore/log/message.h"
#include "vcore/ufs/base_directory.h"
#include "vcore/ufs/fs_device.h"

namespace vantor {

namespace {

bool is_directory(const char *path) {
  if (system_device == nullptr) return false;
  file_info_t info{};
  return system_device->stat(path, &info) && info.kind == file_kind_folder;
}

// The command-line module keeps only the first arguments; the file loop skips
// an option it meets further on without the option ever being read, so a
// "-format zox" there would let unchecked files into the cache.
bool options_within_reach(int argc, const char *const *argv) {
  for (int i = 1; i < argc;) {
    const char *argument = argv[i] != nullptr ? argv[i] : "";
    if (argument[0] != '-') {
      ++i;
      continue;
    }
    if (uint32_t(i) >= cdl_count()) {
      msg_error("scrivel: option %s (argument %d) lies beyond the first %u arguments or %u bytes of the command "
                "line, where options are read; put options first",
                argument, i, cdl_state_t::max_args, cdl_state_t::text_size);
      return false;
    }
    i += 2;
  }
  return true;
}

bool read_root(tool_options_t &options) {
  if (cdl_param("-root") == -1 || cdl_argc() < 2) return false;
  const char *value = cdl_argv(1);
  if (!options.root.assign(value)) return false;
  normalize_slashes(options.root);
  // The cache and dependency trees hang off B/rsrc; a root that climbs out of
  // it would put them somewhere else on the disk.
  if (!root_stays_inside(options.root.c_str())) return false;
  path_string_t base;
  get_base_directory(base);
  path_string_t root_path;
  // A path cut to fit would test some other folder than the one named.
  return root_path.format("%s/%s", base.c_str(), value) && is_directory(root_path.c_str());
}

bool read_format(tool_options_t &options) {
  options.format = text_format_none;
  if (cdl_param("-format") == -1) return true;
  if (cdl_argc() < 2) {
    msg_error("scrivel: not enough parameters for -format");
    return false;
  }
  const char *value = cdl_argv(1);
  if (std::strcmp(value, "zox") == 0) {
    options.format = text_format_zox;
  } else if (std::strcmp(value, "mat") == 0) {
    options.format = text_format_mat;
  } else {
    msg_error("scrivel: invalid format type: %s", value);
    return false;
  }
  return true;
}

}  // namespace

options_answer_t read_options(int argc, const char *const *argv, tool_options_t &options) {
  if (cdl_count() < 2) {
    msg_error("scrivel: not enough parameters");
    return options_answer_t::usage_error;
  }
  // -V ends the run before anything else is looked at.
  if (cdl_param("-V") != -1) return options_answer_t::version;
  if (!options_within_reach(argc, argv)) return options_answer_t::usage_error;
  if (!read_root(options)) {
    msg_error("failed to determine root directory");
    return options_answer_t::usage_error;
  }
  if (!read_format(options)) return options_answer_t::usage_error;
  return options_answer_t::convert;
}

bool trace_requested() { return cdl_param("-trace") != -1; }

}  // namespace vantor
