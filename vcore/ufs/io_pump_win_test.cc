// The Windows pump: overlapped transfers at the completion port.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "vcore/ufs/io_pump.h"
#include "vcore/ufs/io_pump_win.h"
#include "vcore/ufs/testing/real_disk.h"

namespace vantor::test {
namespace {

// Every transfer goes to the system as an overlapped call; one that is still
// pending when issued (error 997) completes through the port like the rest.
TEST(SysfsIoWin, OverlappedTransfersCompleteThroughThePort) {
  temp_folder_t folder;
  service_scope_t service;
  std::string bytes(1 << 20, 'x');
  for (size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = char('a' + i / 4096 % 26);
  write_file(folder / "big", bytes);
  sysfs_handle_t *file = sysfs_io->open((folder / "big").c_str(), open_mode_read_only, nullptr);
  ASSERT_NE(file, nullptr);
  std::vector<std::string> buffers(32, std::string(32768, '\0'));
  std::vector<io_request_t> requests;
  for (uint32_t i = 0; i < 32; ++i) requests.push_back(sysfs_io->read(file, buffers[i].data(), 32768, i * 32768ull));
  for (uint32_t i = 0; i < 32; ++i) {
    ASSERT_NE(requests[i], nullptr);
    EXPECT_TRUE(sysfs_io->wait(requests[i])) << i;
    EXPECT_EQ(buffers[i], bytes.substr(i * 32768, 32768)) << i;
  }
  EXPECT_GE(io_pump_peak_in_flight(), 1u);
  EXPECT_LE(io_pump_peak_in_flight(), io_pump_max_in_flight);
  EXPECT_EQ(io_requests_in_use(), 0u);
  sysfs_io->close(file);
}

// A stop does not wait for ever on a transfer that the system does not end:
// it cancels what is still under way, and the requester learns that its
// request failed. A read of a pipe that nobody writes stands for such a
// transfer; if the stop still waits after 10 s, the test writes to the pipe
// so that it can end.
TEST(SysfsIoWin, StopCancelsTransfersStillUnderWay) {
  service_scope_t service;
  const wchar_t *name = L"\\\\.\\pipe\\vantor-pump-stop-test";
  HANDLE server = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, 0, 1, 64, 64, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  HANDLE client = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(io_pump_bind(server));
  sysfs_handle_t pipe{reinterpret_cast<intptr_t>(server)};
  char buffer[8] = {};
  io_request_t request = sysfs_io->read(&pipe, buffer, sizeof buffer, 0);
  ASSERT_NE(request, nullptr);
  // Issued to the system, not merely queued (a queued request ends at stop anyway).
  for (int i = 0; i < 1000 && io_pump_peak_in_flight() == 0; ++i) Sleep(5);
  ASSERT_EQ(io_pump_peak_in_flight(), 1u);
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    io_pump_stop();
    stopped = true;
  });
  for (int i = 0; i < 1000 && !stopped; ++i) Sleep(10);
  bool in_time = stopped;
  if (!in_time) {
    DWORD written = 0;
    WriteFile(client, "12345678", 8, &written, nullptr);
  }
  stopper.join();
  EXPECT_TRUE(in_time);
  EXPECT_FALSE(sysfs_io->wait(request));
  EXPECT_EQ(io_requests_in_use(), 0u);
  CloseHandle(client);
  CloseHandle(server);
}

}  // namespace
}  // namespace vantor::test
