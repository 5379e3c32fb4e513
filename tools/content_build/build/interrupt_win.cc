// Ctrl-C, Ctrl-Break and a closed console stop a build the same way, through
// the console's control handler (which runs on a thread of its own).
#include <windows.h>

#include <atomic>

#include "tools/content_build/build/interrupt.h"
#include "tools/content_build/build/interrupt_event_win.h"

namespace {

std::atomic<bool> caught{false};
HANDLE wake = nullptr;

BOOL WINAPI on_control(DWORD event) {
  caught = true;
  if (wake != nullptr) SetEvent(wake);
  // A closed console ends the process once the handler returns: it waits
  // here, and the build records what it converted and exits meanwhile.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void catch_interrupts() {
  wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_control, TRUE);
}

bool interrupted() { return caught; }

HANDLE interrupt_event() { return wake; }
