#include "tools/conv/scrivel/standard_streams.h"

namespace vantor {

// Windows keeps the standard handles in slots of their own, not in the lowest
// free number, and the file service opens by handle (CreateFileW), never by a
// C runtime descriptor: a file the tool opens can never take a missing
// stream's place, and the C runtime drops what is written to a stream that
// has no handle. Nothing to repair.
void guard_standard_streams() {}

}  // namespace vantor
