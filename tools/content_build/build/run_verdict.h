// What an ended run of the tool did to each of its files, from the facts: a
// file is converted when the run wrote both its outputs anew and the tool
// named it in no error. The one place a file is counted converted or failed.
#pragma once

#include <string>
#include <vector>

#include "tools/content_build/build/run_pool.h"
#include "tools/content_build/build/settings.h"
#include "tools/content_build/build/summary.h"

enum class verdict_t { converted, failed, stopped };

struct file_verdict_t {
  verdict_t verdict = verdict_t::failed;
  failed_source_t failure;  // for a failed file
};

// `before`: each file's output_identity() just before the run started.
// `stopping`: the run was asked to stop, so a kill fails none of its files
// (they are converted next time).
std::vector<file_verdict_t> judge_run(const settings_t &settings, const std::vector<std::string> &files,
                                      const std::vector<std::string> &before, const run_t &run, bool stopping);
