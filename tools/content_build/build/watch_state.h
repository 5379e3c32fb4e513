// What the watcher converted, written into the build state, so that the
// whole-root build after a quiet period finds those files as they were
// converted and runs nothing for them, and a plain build after the watcher
// stops has nothing to do. Under the root's lock.
#pragma once

#include <map>
#include <string>
#include <unordered_map>

#include "tools/content_build/build/settings.h"

// By source: its line just before its conversion, line_failed when that
// failed, or "" when it is gone.
using state_patch_t = std::map<std::string, std::string>;

enum class patched_t { written, no_state, failed };
// Without a usable state nothing is written: the next build converts
// everything anyway, unless a build writes a state meanwhile. `failed`
// comes after a message.
patched_t patch_state(const settings_t &settings, const state_patch_t &patch);
// Each source's line in the build state; none without a usable state.
std::unordered_map<std::string, std::string> recorded_lines(const settings_t &settings);
