#include <cstring>

#include "tools/conv/scrivel/cdl.h"
#include "tools/conv/scrivel/path_guard.h"
#include "tools/conv/scrivel/tool.h"
#include "vcore/log/message.h"
#include "vcore/profiler/trace_scope.h"

namespace vantor {

const char *const tool_version = "1";

namespace {

constexpr int32_t usage_error = 1;

bool parse_format(text_format_t &format) {
  format = text_format_none;
  if (cdl_param("-format") == -1) return true;
  if (cdl_argc() < 2) {
    msg_error("scrivel: not enough parameters for -format");
    return false;
  }
  const char *value = cdl_argv(1);
  if (std::strcmp(value, "zox") == 0) {
    format = text_format_zox;
  } else if (std::strcmp(value, "mat") == 0) {
    format = text_format_mat;
  } else {
    msg_error("scrivel: invalid format type: %s", value);
    return false;
  }
  return true;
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
    if (uint32_t(i) >= cdl_state.argc) {
      msg_error("scrivel: option %s (argument %d) lies beyond the first %u arguments or %u bytes of the command "
                "line, where options are read; put options first",
                argument, i, cdl_state_t::max_args, cdl_state_t::text_size);
      return false;
    }
    i += 2;
  }
  return true;
}

}  // namespace

int32_t run_tool(int argc, const char *const *argv) {
  trace_scope_t run_scope("tool", "run_tool");
  if (cdl_state.range_end - cdl_state.range_begin < 2) {
    msg_error("scrivel: not enough parameters");
    return usage_error;
  }
  if (cdl_param("-V") != -1) {
    msg_info("version:%s", tool_version);
    return 0;
  }
  if (!options_within_reach(argc, argv)) return usage_error;
  if (cdl_param("-root") == -1 || cdl_argc() < 2) {
    msg_error("failed to determine root directory");
    return usage_error;
  }
  const char *root_value = cdl_argv(1);
  string_fixed_t<256> root;
  if (!root.assign(root_value)) {
    msg_error("failed to determine root directory");
    return usage_error;
  }
  normalize_slashes(root);
  // The cache and dependency trees hang off B/rsrc; a root that climbs out of
  // it would put them somewhere else on the disk.
  if (!root_stays_inside(root.c_str())) {
    msg_error("failed to determine root directory");
    return usage_error;
  }

  string_fixed_t<256> base;
  get_base_directory(base);
  string_fixed_t<256> root_path;
  // A path cut to fit would test some other folder than the one named.
  if (!root_path.format("%s/%s", base.c_str(), root_value) || !is_directory(root_path.c_str())) {
    msg_error("failed to determine root directory");
    return usage_error;
  }

  text_format_t format;
  if (!parse_format(format)) return usage_error;

  return run_file_loop(root, format, argc, argv);
}

}  // namespace vantor
