#pragma once

// What the Windows threads let their tests look at.

#include <windows.h>

namespace vantor {

// The call that lets a thread created suspended run (ResumeThread); a test
// swaps it to see one that cannot be resumed.
extern DWORD(WINAPI *thread_resume)(HANDLE thread);

}  // namespace vantor
