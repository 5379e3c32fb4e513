#pragma once

#include "tools/conv/scrivel/tool.h"
#include "vcore/ufs/rcfs_device.h"

namespace vantor {

// Reads `path` from the source tree, checks it in the chosen format, writes it
// without carriage returns into the cache tree and records its dependency.
// True when the target was written; every failure posts a message naming the file.
bool filter_file(rcfs_device_t &device, const char *path, const text_format_t &format_kind);

}  // namespace vantor
