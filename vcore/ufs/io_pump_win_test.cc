// The Windows pump: overlapped transfers at the completion port.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcore/ufs/io_pump.h"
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

}  // namespace
}  // namespace vantor::test
