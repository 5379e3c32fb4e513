// One build of a content root: detect what changed, run the tool over
// exactly those files, remove the outputs of deleted sources, and record
// what the sources and outputs looked like.
#pragma once

#include <functional>

#include "tools/content_build/build/settings.h"

struct build_options_t {
  bool dry_run = false;
  bool verbose = false;
  bool explain = false;
  bool colour = false;
  int jobs = 1;        // runs side by side
  int stop_after = 0;  // stop starting runs once this many failed; 0: never
  // The watcher's builds: it holds the lock already; a quiet build says
  // nothing unless it converted, failed or removed a file.
  bool lock_held = false;
  bool quiet = false;
  // Asked once before the first output is written or removed; false stops
  // the build there, with nothing written (status 2).
  std::function<bool()> before_writing;
};

// The exit status: 0 every file converted, 1 a file failed or the build
// could not be done, 2 interrupted. `state_saved`, when given, tells whether
// the build's record was written.
int build(const settings_t &settings, const build_options_t &options, bool *state_saved = nullptr);
