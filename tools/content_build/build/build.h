// One build of a content root: detect what changed, run the tool over
// exactly those files, remove the outputs of deleted sources, and record
// what the sources and outputs looked like.
#pragma once

#include "tools/content_build/build/settings.h"

struct build_options_t {
  bool dry_run = false;
  bool verbose = false;
  bool explain = false;
  bool colour = false;
  int jobs = 1;        // runs side by side
  int stop_after = 0;  // stop starting runs once this many failed; 0: never
};

// The exit status: 0 every file converted, 1 a file failed or the build
// could not be done, 2 interrupted.
int build(const settings_t &settings, const build_options_t &options);
