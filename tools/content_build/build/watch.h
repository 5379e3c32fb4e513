// scrivel-build --watch: a build of the root, then every change under it
// converted as it happens, from the kernel's change events.
#pragma once

#include "tools/content_build/build/build.h"
#include "tools/content_build/build/settings.h"

// The exit status: 2 when stopped by an interrupt, 1 when the root was
// removed or replaced or could not be watched.
int watch(const settings_t &settings, const build_options_t &options);
