#include <windows.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "tools/conv/scrivel/e2e/staged_process.h"

namespace vantor::test {

// Windows has no per-process cap on file sizes (RLIMIT_FSIZE); a full disk
// would need a volume of its own.
const bool launch_can_limit_file_size = false;

namespace {

std::wstring wide(const std::string &utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// One argument quoted as the C runtime's parser (CommandLineToArgvW) reads it
// back: backslashes count only before a quote.
void append_quoted(std::wstring &line, const std::wstring &argument) {
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

HANDLE open_output(const std::string &path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.empty() ? L"NUL" : wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The children's process handles by id, kept until they are waited for so
// that the id cannot be reused in between.
std::mutex children_lock;
std::map<int, HANDLE> children;

}  // namespace

int start_process(const launch_t &launch) {
  if (launch.file_size_limit != 0) return -1;
  std::wstring line;
  append_quoted(line, wide(launch.binary));
  for (const std::string &argument : launch.arguments) {
    line += L' ';
    append_quoted(line, wide(argument));
  }
  HANDLE out = open_output(launch.out_file);
  HANDLE err = open_output(launch.err_file);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring folder = wide(launch.working_folder);
  bool started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE &&
                 CreateProcessW(wide(launch.binary).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                folder.c_str(), &startup, &process) != 0;
  for (HANDLE handle : {in, out, err})
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  if (!started) return -1;
  CloseHandle(process.hThread);
  std::lock_guard<std::mutex> guard(children_lock);
  children[int(process.dwProcessId)] = process.hProcess;
  return int(process.dwProcessId);
}

int finish_process(int id) {
  HANDLE process;
  {
    std::lock_guard<std::mutex> guard(children_lock);
    auto found = children.find(id);
    if (found == children.end()) return -1;
    process = found->second;
    children.erase(found);
  }
  DWORD code = 0;
  bool ok = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code) != 0;
  CloseHandle(process);
  return ok ? int(code) : -1;
}

std::string own_program() {
  // The long-path limit of the module's name, not MAX_PATH.
  std::wstring name(32768, L'\0');
  DWORD size = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
  if (size == 0 || size >= name.size()) return {};
  name.resize(size);
  std::u8string utf8 = std::filesystem::path(name).generic_u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace vantor::test
