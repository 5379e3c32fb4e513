// The lock on Windows is the lock file opened without sharing, inheritably.
// A byte-range lock (LockFileEx) belongs to the process that took it and
// goes when that process ends, even while its runs hold the handle; an open
// that shares nothing lasts while any process holds the handle, which is
// what keeps the next build out until the runs of a killed one end.
#include <windows.h>

#include <algorithm>
#include <mutex>

#include "tools/content_build/build/interrupt.h"
#include "tools/content_build/build/lock.h"
#include "tools/content_build/build/message.h"
#include "tools/content_build/build/passed_handles_win.h"
#include "tools/content_build/scan/file_facts_win.h"

namespace {

std::mutex passed_lock;
std::vector<HANDLE> passed;

enum class open_t { held, busy, failed };

open_t open_lock(const std::string &build_folder, HANDLE &handle) {
  std::string path = build_folder + "/lock";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  handle = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inherit, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return open_t::held;
  DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION) return open_t::busy;
  say_error("cannot open the lock " + printable(path) + ": " + system_words(error));
  return open_t::failed;
}

}  // namespace

void pass_to_runs(HANDLE handle) {
  std::lock_guard<std::mutex> guard(passed_lock);
  passed.push_back(handle);
}

void stop_passing(HANDLE handle) {
  std::lock_guard<std::mutex> guard(passed_lock);
  passed.erase(std::remove(passed.begin(), passed.end(), handle), passed.end());
}

std::vector<HANDLE> passed_handles() {
  std::lock_guard<std::mutex> guard(passed_lock);
  return passed;
}

build_lock_t::~build_lock_t() { let_go(); }

lock_result_t build_lock_t::take(const std::string &build_folder) {
  if (held()) return lock_result_t::held;
  HANDLE handle;
  open_t opened = open_lock(build_folder, handle);
  if (opened == open_t::busy) {
    say_error("waiting for another build of this content root to finish");
    // Windows cannot wait for a file to be closed: it is looked at again
    // every 50 ms, and an interrupt ends the wait.
    while ((opened = open_lock(build_folder, handle)) == open_t::busy) {
      if (interrupted()) return lock_result_t::interrupted;
      Sleep(50);
    }
  }
  if (opened == open_t::failed) return lock_result_t::failed;
  handle_ = intptr_t(handle);
  pass_to_runs(handle);
  return lock_result_t::held;
}

bool build_lock_t::try_take(const std::string &build_folder) {
  if (held()) return true;
  HANDLE handle;
  if (open_lock(build_folder, handle) != open_t::held) return false;
  handle_ = intptr_t(handle);
  pass_to_runs(handle);
  return true;
}

void build_lock_t::let_go() {
  if (!held()) return;
  // Closing drops this process's hold; runs that inherited it keep theirs.
  stop_passing(HANDLE(handle_));
  CloseHandle(HANDLE(handle_));
  handle_ = -1;
}
