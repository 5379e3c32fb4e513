#pragma once

// Kept for the format and command-line tests that still include this path;
// the recorder is vcore/log/testing/message_recorder.h.

#include "vcore/log/testing/message_recorder.h"

namespace vantor {
using test::message_recorder_t;
}  // namespace vantor
