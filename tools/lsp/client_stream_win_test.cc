// The protocol stream under stray prints: the test starts itself again with
// its standard output and error on pipes; the child prepares the streams,
// prints to standard output through the C runtime and through Win32, then
// writes a protocol message. Only the message may reach standard output.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/lsp/client_stream.h"

namespace vantor {
namespace {

constexpr const char child_variable[] = "SCRIVEL_LSP_STREAM_CHILD";
constexpr const char message[] = "Content-Length: 2\r\n\r\n{}";

void print_stray_then_answer() {
  client_stream_startup();
  std::printf("stray printf\n");
  std::fflush(stdout);
  std::fputs("stray fputs\n", stdout);
  std::fflush(stdout);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "stray WriteFile\n", 16, &written, nullptr);
  ASSERT_TRUE(client_stream_write(message, sizeof message - 1));
}

std::string read_all(HANDLE pipe) {
  std::string data;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got != 0) data.append(buffer, got);
  return data;
}

TEST(ClientStreamOnWindows, StrayPrintsGoToStandardErrorNotIntoTheProtocol) {
  if (std::getenv(child_variable) != nullptr) {
    print_stray_then_answer();
    return;
  }
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  ASSERT_TRUE(CreatePipe(&out_read, &out_write, &inherit, 0));
  ASSERT_TRUE(CreatePipe(&err_read, &err_write, &inherit, 0));
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  std::wstring command = std::wstring(L"\"") + _wpgmptr + L"\" --gtest_filter=ClientStreamOnWindows.*";
  SetEnvironmentVariableA(child_variable, "1");
  PROCESS_INFORMATION child = {};
  BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
  SetEnvironmentVariableA(child_variable, nullptr);
  ASSERT_TRUE(started);
  CloseHandle(out_write);
  CloseHandle(err_write);
  std::string err;
  std::thread errors([&] { err = read_all(err_read); });
  std::string out = read_all(out_read);
  errors.join();
  WaitForSingleObject(child.hProcess, INFINITE);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  CloseHandle(out_read);
  CloseHandle(err_read);
  // The child's own test report goes to standard output before the streams
  // are prepared; what follows it must be the message alone.
  size_t cut = out.find("[ RUN      ]");
  ASSERT_NE(cut, std::string::npos) << out;
  std::string after = out.substr(out.find('\n', cut) + 1);
  EXPECT_EQ(after.find("stray"), std::string::npos) << after;
  EXPECT_NE(after.find(message), std::string::npos) << after;
  for (const char *stray : {"stray printf", "stray fputs", "stray WriteFile"})
    EXPECT_NE(err.find(stray), std::string::npos) << stray << " not in: " << err;
}

}  // namespace
}  // namespace vantor
