// One build of a content root at a time: the lock file in the build folder,
// held by the build and by every run of the tool it starts, so that runs
// left behind by a killed build still keep the next build out. One file per
// platform.
#pragma once

#include <string>

enum class lock_result_t { held, interrupted, failed };

// Waits until no other build of this root runs, saying so once. Two builds at
// once would convert the same files side by side, and the second writer of
// each output is refused, failing a build for nothing.
lock_result_t take_build_lock(const std::string &build_folder);
