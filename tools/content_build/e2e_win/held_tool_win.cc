// A stand-in for the tool that holds on: it makes the file `started` in its
// working folder (the base directory), waits until the file `release`
// appears there, and exits 1 without writing an output, as a failing run
// would.
#include <windows.h>

int main() {
  HANDLE started = CreateFileW(L"started", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (started == INVALID_HANDLE_VALUE) return 3;
  CloseHandle(started);
  while (GetFileAttributesW(L"release") == INVALID_FILE_ATTRIBUTES) Sleep(20);
  return 1;
}
