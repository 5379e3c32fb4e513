#include "tools/content_build/build/tool_runs.h"

#include <map>

namespace {

constexpr size_t run_files = 1000;
// Smaller runs would cost more in process starts than they gain side by side.
constexpr size_t least_run_files = 50;
// Enough runs for every run side by side to have work until the end.
constexpr size_t runs_per_job = 4;
// Far below what Linux allows for a command line (2 MiB with the environment).
constexpr size_t run_bytes = 256 * 1024;

}  // namespace

std::vector<std::string> tool_command(const settings_t &settings, const std::string &kind) {
  std::vector<std::string> argv = {settings.tool, "-root", settings.root};
  if (kind != "none") {
    argv.push_back("-format");
    argv.push_back(kind);
  }
  return argv;
}

std::vector<tool_run_t> group_runs(const settings_t &settings, const std::vector<std::string> &files, int jobs) {
  std::map<std::string, std::vector<std::string>> by_kind;
  for (const std::string &file : files) by_kind[kind_of(file, settings.formats)].push_back(file);
  size_t parallel = jobs > 0 ? size_t(jobs) : 1;
  size_t cap = std::min(run_files, std::max<size_t>(least_run_files, (files.size() + parallel * runs_per_job - 1) /
                                                                         (parallel * runs_per_job)));
  std::vector<tool_run_t> runs;
  for (auto &[kind, group] : by_kind) {
    size_t bytes = 0;
    for (const std::string &file : group) {
      if (runs.empty() || runs.back().kind != kind || runs.back().files.size() >= cap ||
          bytes + file.size() + 1 > run_bytes) {
        runs.push_back({kind, {}, tool_command(settings, kind)});
        bytes = 0;
      }
      runs.back().files.push_back(file);
      runs.back().argv.push_back(file);
      bytes += file.size() + 1;
    }
  }
  return runs;
}
