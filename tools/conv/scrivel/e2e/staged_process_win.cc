#include <windows.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "tools/conv/scrivel/e2e/staged_process.h"
#include "vcore/unicode/windows_arguments.h"

namespace vantor::test {

// Windows has no per-process cap on file sizes (RLIMIT_FSIZE); a full disk
// would need a volume of its own.
const bool launch_can_limit_file_size = false;
// The command line is UTF-16.
const bool launch_carries_any_bytes = false;
// No address-space limit for a process (a job object caps committed memory,
// which is not the same failure).
const bool launch_can_limit_address_space = false;

namespace {

std::wstring wide(const std::string &utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// Bytes that are not UTF-8 have no UTF-16 form to put on a command line.
bool is_utf8(const std::string &text) {
  return text.empty() ||
         MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0) > 0;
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
  if (launch.file_size_limit != 0 || launch.address_space_limit != 0 || !is_utf8(launch.binary) ||
      !is_utf8(launch.working_folder))
    return -1;
  for (const std::string &argument : launch.arguments)
    if (!is_utf8(argument)) return -1;
  std::wstring line;
  vantor::append_windows_argument(line, wide(launch.binary));
  for (const std::string &argument : launch.arguments) {
    line += L' ';
    vantor::append_windows_argument(line, wide(argument));
  }
  HANDLE out = open_output(launch.out_file);
  HANDLE err = open_output(launch.err_file);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = launch.without_input_and_error ? nullptr : in;
  startup.StartupInfo.hStdOutput = out;
  startup.StartupInfo.hStdError = launch.without_input_and_error ? nullptr : err;
  // The child inherits its standard handles only. Handles of the parent's
  // other threads (the C runtime's are inheritable) would otherwise live on
  // in the child, and a file a child holds cannot be replaced.
  std::vector<HANDLE> inherited{out};
  if (!launch.without_input_and_error) inherited.insert(inherited.end(), {in, err});
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  bool listed = InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) != 0;
  listed =
      listed && UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                          inherited.data(), inherited.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
  PROCESS_INFORMATION process{};
  const std::wstring folder = wide(launch.working_folder);
  bool started =
      listed && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE &&
      CreateProcessW(wide(launch.binary).c_str(), line.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                     nullptr, folder.c_str(), &startup.StartupInfo, &process) != 0;
  if (listed) DeleteProcThreadAttributeList(startup.lpAttributeList);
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
