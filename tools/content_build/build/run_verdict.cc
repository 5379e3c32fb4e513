/*
 * Judges what one ended run did to each of its files, with verdicts in the order of `files`. A run
 * that never started fails every file with its start error. Otherwise the tool's messages naming
 * these files are keyed by path, and each file takes the first case that holds: written and
 * unnamed converts, killed while stopping stops, named fails with that message, killed fails, and
 * anything else fails with the exit status.
 */
#include "tools/content_build/build/run_verdict.h"

#include <map>
#include <set>

#include "tools/content_build/build/outputs.h"

std::vector<file_verdict_t> judge_run(const settings_t &settings, const std::vector<std::string> &files,
                                      const std::vector<std::string> &before, const run_t &run, bool stopping) {
  std::vector<file_verdict_t> verdicts(files.size());
  if (!run.started) {
    for (size_t k = 0; k < files.size(); ++k)
      verdicts[k].failure = {files[k], 0, "the tool could not be run: " + run.start_error};
    return verdicts;
  }
  std::set<std::string> named_files(files.begin(), files.end());
  std::map<std::string, failed_source_t> named;
  // Should the tool name a path twice, the later message replaces the earlier.
  for (failed_source_t &failed : messages_about(settings.root, named_files, run.output)) named[failed.path] = failed;
  for (size_t k = 0; k < files.size(); ++k) {
    const std::string &file = files[k];
    file_verdict_t &verdict = verdicts[k];
    std::string after = output_identity(settings, file);
    // Written means the identity differs from the one taken before the run and neither starts nor
    // ends with a space; a written file that the tool also named still fails.
    bool written = after != before[k] && after[0] != ' ' && after.back() != ' ';
    auto message = named.find(file);
    if (written && message == named.end()) {
      verdict.verdict = verdict_t::converted;
    } else if (run.killed && stopping) {
      verdict.verdict = verdict_t::stopped;
    } else if (message != named.end()) {
      verdict.failure = message->second;
    } else if (run.killed) {
      verdict.failure = {file, 0, "the tool's run over this file was killed"};
    } else {
      verdict.failure = {
          file, 0,
          run.status == 0 ? "the tool wrote no output for this file, yet exited 0"
                          : "the tool wrote no output for this file (exit status " + std::to_string(run.status) + ")"};
    }
  }
  return verdicts;
}
