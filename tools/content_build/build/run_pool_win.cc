// Runs of the tool on Windows: CreateProcessW with the list of handles each
// run inherits (its output pipe and the build's lock, nothing else), each
// run in a job, so that stopping the job stops what the tool started too.
// A thread per run reads its output until the pipe closes and waits for its
// end, so any number of runs can go on side by side.
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "tools/content_build/build/interrupt.h"
#include "tools/content_build/build/interrupt_event_win.h"
#include "tools/content_build/build/passed_handles_win.h"
#include "tools/content_build/build/run_pool.h"
#include "tools/content_build/scan/file_facts_win.h"
#include "vcore/unicode/windows_arguments.h"

namespace {

// What the tool exits with after Ctrl-C, and what a stopped run is given.
constexpr DWORD control_c_exit = 0xC000013A;

std::wstring windows_path(const std::string &path) {
  std::wstring out = wide(path);
  for (wchar_t &c : out)
    if (c == L'/') c = L'\\';
  return out;
}

struct going_t {
  size_t index = 0;
  HANDLE process = nullptr;
  HANDLE job = nullptr;
  HANDLE output = nullptr;  // read end of its output pipe
  std::thread reader;
};

// The runs that ended, told to the waiting thread.
struct ends_t {
  std::mutex lock;
  std::deque<size_t> ended;
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ~ends_t() { CloseHandle(event); }
};

// Starts the run suspended, puts it in its job, then lets it go, so that
// nothing it starts escapes the job.
bool start(run_t &run, going_t &going) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
    run.start_error = system_words(GetLastError());
    return false;
  }
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE input =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  std::vector<HANDLE> inherited = passed_handles();
  inherited.push_back(write_end);
  if (input != INVALID_HANDLE_VALUE) inherited.push_back(input);
  std::wstring line;
  for (const std::string &arg : run.argv) {
    if (!line.empty()) line += L' ';
    vantor::append_windows_argument(line, wide(arg));
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input == INVALID_HANDLE_VALUE ? nullptr : input;
  startup.StartupInfo.hStdOutput = write_end;
  startup.StartupInfo.hStdError = write_end;
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  bool listed = InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) &&
                UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                          inherited.data(), inherited.size() * sizeof(HANDLE), nullptr, nullptr);
  PROCESS_INFORMATION process{};
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  bool started = listed && job != nullptr &&
                 CreateProcessW(windows_path(run.argv[0]).c_str(), line.data(), nullptr, nullptr, TRUE,
                                EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, nullptr,
                                nullptr, &startup.StartupInfo, &process);
  DWORD error = GetLastError();
  if (started && (!AssignProcessToJobObject(job, process.hProcess) || ResumeThread(process.hThread) == DWORD(-1))) {
    error = GetLastError();
    TerminateProcess(process.hProcess, control_c_exit);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    started = false;
  }
  if (listed) DeleteProcThreadAttributeList(startup.lpAttributeList);
  CloseHandle(write_end);
  if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  if (!started) {
    CloseHandle(read_end);
    if (job != nullptr) CloseHandle(job);
    run.start_error = system_words(error);
    return false;
  }
  CloseHandle(process.hThread);
  run.started = true;
  going.process = process.hProcess;
  going.job = job;
  going.output = read_end;
  return true;
}

// On the run's own thread: its output to the end, then its end.
void read_run(run_t &run, going_t &going, ends_t &ends) {
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(going.output, buffer, sizeof buffer, &n, nullptr) && n > 0) run.output.append(buffer, n);
  WaitForSingleObject(going.process, INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(going.process, &code)) code = control_c_exit;
  // An exception or a stop ends a process with an NTSTATUS error code, as a
  // signal ends one on POSIX.
  run.killed = code >= 0xC0000000u;
  run.status = run.killed ? -1 : int(code);
  std::lock_guard<std::mutex> guard(ends.lock);
  ends.ended.push_back(going.index);
  SetEvent(ends.event);
}

void finish(going_t &going) {
  going.reader.join();
  CloseHandle(going.output);
  CloseHandle(going.process);
  CloseHandle(going.job);
}

}  // namespace

void run_all(std::vector<run_t> &runs, int jobs, int stop_after, const std::function<void(size_t)> &starting,
             const std::function<bool(size_t)> &ended) {
  ends_t ends;
  std::vector<std::unique_ptr<going_t>> going;
  size_t next = 0;
  int failures = 0;
  bool asked_to_stop = false;
  for (;;) {
    bool may_start = !interrupted() && (stop_after == 0 || failures < stop_after);
    while (may_start && next < runs.size() && going.size() < size_t(jobs)) {
      size_t index = next++;
      starting(index);
      auto run = std::make_unique<going_t>();
      if (start(runs[index], *run)) {
        run->index = index;
        going_t &started = *run;
        started.reader = std::thread(read_run, std::ref(runs[index]), std::ref(started), std::ref(ends));
        going.push_back(std::move(run));
      } else if (ended(index)) {
        ++failures;
        may_start = stop_after == 0 || failures < stop_after;
      }
    }
    if (going.empty()) return;
    if (interrupted() && !asked_to_stop) {
      // Ctrl-C reaches the runs through the console; a closed console or an
      // interrupt from elsewhere does not, so the runs are stopped here. The
      // tool replaces each output by a rename: a stopped run leaves every
      // output old or whole.
      for (const auto &run : going) TerminateJobObject(run->job, control_c_exit);
      asked_to_stop = true;
    }
    HANDLE waited[2] = {ends.event, interrupt_event()};
    DWORD count = asked_to_stop || waited[1] == nullptr ? 1 : 2;
    WaitForMultipleObjects(count, waited, FALSE, INFINITE);
    std::deque<size_t> done;
    {
      std::lock_guard<std::mutex> guard(ends.lock);
      done.swap(ends.ended);
    }
    for (size_t index : done) {
      for (size_t i = 0; i < going.size(); ++i) {
        if (going[i]->index != index) continue;
        finish(*going[i]);
        going.erase(going.begin() + long(i));
        break;
      }
      if (ended(index)) ++failures;
    }
  }
}
