#pragma once

// What the Windows file table lets its tests look at.

#include <windows.h>

namespace vantor {

// The call that sets a file's times (SetFileTime); a test swaps it to see the
// handle that the touch hands it, and puts it back.
extern BOOL(WINAPI *sysfs_set_file_time)(HANDLE file, const FILETIME *created, const FILETIME *accessed,
                                         const FILETIME *written);

}  // namespace vantor
