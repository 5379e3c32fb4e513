#pragma once

namespace vantor {

// Makes sure that nothing the tool opens can stand in for a standard stream
// the process was started without, so console output never lands in a file.
void guard_standard_streams();

}  // namespace vantor
