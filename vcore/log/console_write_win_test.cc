// Message lines in a real console: the test starts itself again under a
// pseudo console, sets its code page to 437 as a console's default is, and
// reads what the console shows (it sends its screen as UTF-8 down a pipe).
// Written as UTF-8 bytes, "été" would show as "├⌐t├⌐".
#define NTDDI_VERSION 0x0A000006  // CreatePseudoConsole

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "vcore/log/console_write.h"

namespace vantor::test {
namespace {

constexpr const char child_variable[] = "VANTOR_CONSOLE_CHILD";
// "été.txt" and "日本" in UTF-8.
constexpr const char error_text[] = "\xc3\xa9t\xc3\xa9.txt: Unable to open file";
constexpr const char info_text[] = "\xe6\x97\xa5\xe6\x9c\xac";

// In the child: a stream on the console, whose code page is made 437, and a
// line of each kind written to it.
void write_to_the_console() {
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetConsoleOutputCP(437));
  FILE *stream = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(console), _O_BINARY), "wb");
  ASSERT_NE(stream, nullptr);
  console_write_line(stream, "*** ERROR *** : ", error_text);
  console_write_line(stream, "", info_text);
  std::fclose(stream);
}

TEST(ConsoleOnWindows, MessagesReachAConsoleAsTextWhateverItsCodePage) {
  if (std::getenv(child_variable) != nullptr) {
    write_to_the_console();
    return;
  }
  HANDLE input_read, input_write, output_read, output_write;
  ASSERT_TRUE(CreatePipe(&input_read, &input_write, nullptr, 0));
  ASSERT_TRUE(CreatePipe(&output_read, &output_write, nullptr, 0));
  HPCON console = nullptr;
  ASSERT_EQ(CreatePseudoConsole(COORD{100, 25}, input_read, output_write, 0, &console), S_OK);
  // The console holds its own ends now.
  CloseHandle(input_read);
  CloseHandle(output_write);
  std::mutex lock;
  std::string shown;
  std::thread reader([&] {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(output_read, buffer, sizeof buffer, &got, nullptr) && got != 0) {
      std::lock_guard<std::mutex> guard(lock);
      shown.append(buffer, got);
    }
  });

  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string attributes(size, '\0');
  auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  ASSERT_TRUE(InitializeProcThreadAttributeList(list, 1, 0, &size));
  ASSERT_TRUE(UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console, nullptr,
                                        nullptr));
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  // No standard handles of ours: the child finds the console itself.
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.lpAttributeList = list;
  wchar_t self[MAX_PATH];
  ASSERT_NE(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring command =
      std::wstring(L"\"") + self + L"\" --gtest_filter=ConsoleOnWindows.MessagesReachAConsoleAsTextWhateverItsCodePage";
  SetEnvironmentVariableA(child_variable, "1");
  PROCESS_INFORMATION child{};
  BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                nullptr, &startup.StartupInfo, &child);
  SetEnvironmentVariableA(child_variable, nullptr);
  DeleteProcThreadAttributeList(list);
  ASSERT_TRUE(started);
  EXPECT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  // The console may still be drawing the last lines.
  auto both_shown = [&] {
    std::lock_guard<std::mutex> guard(lock);
    return shown.find(info_text) != std::string::npos && shown.find(error_text) != std::string::npos;
  };
  for (int i = 0; i < 200 && !both_shown(); ++i) Sleep(25);
  ClosePseudoConsole(console);
  reader.join();
  CloseHandle(output_read);
  CloseHandle(input_write);
  EXPECT_NE(shown.find(std::string("*** ERROR *** : ") + error_text), std::string::npos) << shown;
  EXPECT_NE(shown.find(info_text), std::string::npos) << shown;
}

}  // namespace
}  // namespace vantor::test
