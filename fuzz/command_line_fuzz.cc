// The command line: the input is split at NUL bytes into an argument vector
// (the first piece is the program name). cdl is checked against the rules of
// its copies and lookups, and run_tool is run on the vector with a system
// device that answers "folder" for every path and no file service, so nothing
// touches the disk: every file argument reaches the pipeline and fails to
// open. The exit code and the messages must be exactly those that the option
// rules give, worked out here independently.

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tools/conv/scrivel/cdl.h"
#include "tools/conv/scrivel/tool.h"
#include "vcore/ufs/base_directory.h"
#include "vcore/ufs/fs_device.h"

namespace {

using scrivel_fuzz::message_log;
using scrivel_fuzz::posted_t;

// Every path is an existing folder; the paths asked are kept.
class every_path_a_folder_t final : public vantor::fs_device_t {
 public:
  std::vector<std::string> asked;
  bool stat(const char *path, vantor::file_info_t *info) override {
    asked.push_back(path);
    if (info != nullptr) {
      *info = {};
      info->kind = vantor::file_kind_folder;
      info->device = this;
    }
    return true;
  }
};

constexpr size_t max_arguments = 300;

// The arguments that cdl keeps: at most 128, while their copies fit in 2048 bytes.
std::vector<std::string> kept_arguments(const std::vector<std::string> &args) {
  std::vector<std::string> kept;
  size_t used = 0;
  for (const std::string &a : args) {
    if (kept.size() == vantor::cdl_state_t::max_args || used + a.size() + 1 > vantor::cdl_state_t::text_size) break;
    used += a.size() + 1;
    kept.push_back(a);
  }
  return kept;
}

bool starts_option(const std::string &a) { return !a.empty() && (a[0] == '-' || a[0] == '+'); }

struct param_t {
  int32_t index = -1;
  std::vector<std::string> values;
};

param_t find_param(const std::vector<std::string> &kept, const std::string &name) {
  param_t p;
  for (size_t k = 1; k < kept.size(); ++k) {
    if (kept[k] != name) continue;
    p.index = int32_t(k);
    for (size_t v = k + 1; v < kept.size() && !starts_option(kept[v]); ++v) p.values.push_back(kept[v]);
    break;
  }
  return p;
}

void check_cdl(const std::vector<std::string> &args, const std::vector<const char *> &argv,
               const std::vector<std::string> &kept) {
  bool complete = vantor::cdl_init(int(argv.size()), argv.data());
  FUZZ_CHECK(complete == (kept.size() == args.size() && args.size() <= vantor::cdl_state_t::max_args));
  const vantor::cdl_state_t &s = vantor::cdl_state;
  FUZZ_CHECK(s.argc == kept.size() && s.range_begin == 0 && s.range_end == kept.size());
  FUZZ_CHECK(s.param_index == 0 && s.param_end == kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    FUZZ_CHECK(s.args[i] >= s.text && s.args[i] + kept[i].size() < s.text + sizeof s.text);
    FUZZ_CHECK(kept[i] == s.args[i]);
  }

  // Before any lookup the accessors report and go on with the whole range.
  message_log().take();
  uint32_t count = vantor::cdl_argc();
  FUZZ_CHECK(count == kept.size());
  std::vector<posted_t> reports = message_log().take();
  FUZZ_CHECK(reports.size() == 1 && reports[0].text == "[cdl] A call to cdl_argc() without matching cdl_param().");

  // Look up every argument, and a few names, as parameters.
  std::vector<std::string> names = {"-root", "-format", "-V", "-trace", "", "nothing-like-this"};
  for (size_t i = 0; i < args.size() && i < 40; ++i) names.push_back(args[i]);
  for (const std::string &name : names) {
    param_t expected = find_param(kept, name);
    int32_t index = vantor::cdl_param(name.c_str());
    FUZZ_CHECK(index == expected.index);
    if (index == -1) {
      FUZZ_CHECK(s.param_index == vantor::cdl_state_t::no_param && s.param_end == vantor::cdl_state_t::no_param);
      FUZZ_CHECK(vantor::cdl_argv(1) == nullptr && vantor::cdl_argv(0) == nullptr);
      continue;
    }
    FUZZ_CHECK(vantor::cdl_argc() == expected.values.size() + 1);
    FUZZ_CHECK(name == vantor::cdl_argv(0));
    for (size_t v = 0; v < expected.values.size(); ++v)
      FUZZ_CHECK(expected.values[v] == vantor::cdl_argv(uint32_t(v + 1)));
    FUZZ_CHECK(vantor::cdl_argv(uint32_t(expected.values.size() + 1)) == nullptr);
    FUZZ_CHECK(vantor::cdl_argv(0xFFFFFFFFu) == nullptr);
  }
  FUZZ_CHECK(message_log().take().empty());
}

struct outcome_t {
  int32_t exit_code;
  std::vector<posted_t> messages;
  std::string root_tested;  // empty when no root was tested
};

std::vector<std::string> components(const std::string &path) {
  std::vector<std::string> parts(1);
  for (char c : path) {
    if (c == '/')
      parts.emplace_back();
    else
      parts.back().push_back(c);
  }
  return parts;
}

bool has_parent_component(const std::string &path) {
  for (const std::string &part : components(path))
    if (part == "..") return true;
  return false;
}

// Whether a root's ".." components take it above the folder it hangs off.
bool root_climbs_out(std::string root) {
  for (char &c : root)
    if (c == '\\') c = '/';
  int depth = 0;
  for (const std::string &part : components(root)) {
    if (part == "..") {
      if (--depth < 0) return true;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
  }
  return false;
}

bool ends_with(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool names_a_buffer(const std::string &path) {
  for (const std::string &part : components(path))
    if (ends_with(part, ".atomic")) return true;
  return false;
}

outcome_t expected_outcome(const std::vector<std::string> &args, const std::vector<std::string> &kept,
                           const std::string &base) {
  auto error = [](int32_t code, const std::string &text) {
    return outcome_t{code, {{vantor::msg_level_error, text}}, ""};
  };
  if (kept.size() < 2) return error(1, "scrivel: not enough parameters");
  if (find_param(kept, "-V").index != -1) return {0, {{vantor::msg_level_info, "version:1"}}, ""};
  // An option that cdl cannot see is a usage error, not a silent skip.
  for (size_t i = 1; i < args.size();) {
    if (args[i].empty() || args[i][0] != '-') {
      ++i;
      continue;
    }
    if (i >= kept.size())
      return error(1, "scrivel: option " + args[i] + " (argument " + std::to_string(i) +
                          ") lies beyond the first 128 arguments or 2048 bytes of the command line, where options "
                          "are read; put options first");
    i += 2;
  }
  param_t root = find_param(kept, "-root");
  if (root.index == -1 || root.values.empty() || root.values[0].size() >= 256 || root_climbs_out(root.values[0]))
    return error(1, "failed to determine root directory");
  // A root path that does not fit is refused rather than tested cut.
  std::string root_path = base + "/" + root.values[0];
  if (root_path.size() > 255) return error(1, "failed to determine root directory");
  outcome_t out{0, {}, root_path};
  param_t format = find_param(kept, "-format");
  if (format.index != -1) {
    if (format.values.empty()) {
      out.exit_code = 1;
      out.messages = {{vantor::msg_level_error, "scrivel: not enough parameters for -format"}};
      return out;
    }
    if (format.values[0] != "zox" && format.values[0] != "mat") {
      out.exit_code = 1;
      out.messages = {{vantor::msg_level_error, "scrivel: invalid format type: " + format.values[0]}};
      return out;
    }
  }
  // The file loop sees the whole vector; an option swallows the next argument.
  for (size_t i = 1; i < args.size();) {
    if (!args[i].empty() && args[i][0] == '-') {
      i += 2;
      continue;
    }
    if (has_parent_component(args[i]))
      out.messages.push_back({vantor::msg_level_error,
                              args[i] + ": Refused: a \"..\" component could lead out of the content root's trees."});
    else if (names_a_buffer(args[i]))
      out.messages.push_back(
          {vantor::msg_level_error,
           args[i] + ": Refused: names ending in \".atomic\" are kept for the files being written."});
    else
      out.messages.push_back({vantor::msg_level_error, args[i] + ": Unable to open file"});
    ++out.exit_code;
    ++i;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static every_path_a_folder_t *folders = [] {
    message_log();
    auto *device = new every_path_a_folder_t;
    vantor::system_device = device;
    return device;
  }();
  static const std::string base = [] {
    vantor::path_string_t b;
    vantor::get_base_directory(b);
    return std::string(b.c_str());
  }();

  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != 0) {
      args.back().push_back(char(data[i]));
    } else if (args.size() == max_arguments) {
      break;
    } else {
      args.emplace_back();
    }
  }
  std::vector<const char *> argv;
  for (const std::string &a : args) argv.push_back(a.c_str());
  std::vector<std::string> kept = kept_arguments(args);

  check_cdl(args, argv, kept);

  vantor::cdl_init(int(argv.size()), argv.data());
  folders->asked.clear();
  message_log().take();
  int32_t exit_code = vantor::run_tool(int(argv.size()), argv.data());
  std::vector<posted_t> messages = message_log().take();
  outcome_t expected = expected_outcome(args, kept, base);
  FUZZ_CHECK(exit_code == expected.exit_code);
  FUZZ_CHECK(messages == expected.messages);
  if (expected.root_tested.empty()) {
    FUZZ_CHECK(folders->asked.empty());
  } else {
    // The root is tested as written and handed to the device with slashes.
    FUZZ_CHECK(!folders->asked.empty() && folders->asked[0] == expected.root_tested);
    if (folders->asked.size() > 1) {
      std::string root_value = expected.root_tested.substr(base.size() + 1);
      for (char &c : root_value)
        if (c == '\\') c = '/';
      FUZZ_CHECK(folders->asked[1] == base + "/" + root_value);
    }
  }
  int capped = vantor::exit_code_from_failures(exit_code);
  FUZZ_CHECK(capped == (exit_code > 255 ? 255 : exit_code));
  return 0;
}
