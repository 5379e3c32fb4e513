/*
 * Tests the io_pump through sysfs_io against real files in a temporary folder, and runs each
 * fixture case twice: once with the requester allowed to do its own transfer, and once with every
 * request forced onto the pump thread. Several cases swap sysfs_transfer_step for a test step that
 * stutters, fails, or holds the first transfer on the pump thread behind a gate_t. Holding that
 * transfer lets later requests pile up in the port. Most cases end by checking that
 * io_requests_in_use is back to zero, so no record is lost.
 */
#include "vcore/ufs/io_pump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vcore/thread/event.h"
#include "vcore/ufs/testing/real_disk.h"
#include "vcore/ufs/testing/sysfs_io_swap.h"

namespace vantor::test {
namespace {

// Keeps every request on the pump thread for the length of a scope.
struct pump_only_t {
  // Saves the previous setting when the scope opens; the destructor puts it back, so later tests
  // see the setting they expect.
  bool before = io_pump_allow_inline(false);
  ~pump_only_t() { io_pump_allow_inline(before); }
};

// The same cases with and without the requester's own transfer: the answers
// must not tell the two apart.
class IoPumpTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // The previous setting is kept here and restored in TearDown.
    inline_before = io_pump_allow_inline(GetParam());
    path = folder / "data.bin";
    // Sixteen bytes, so a read at offset i starts with the character at index i.
    write_file(path, "0123456789abcdef");
    file = sysfs_io->open(path.c_str(), 3, nullptr);
    ASSERT_NE(file, nullptr);
  }
  void TearDown() override {
    // The file is null when the assertion in SetUp failed.
    if (file != nullptr) sysfs_io->close(file);
    io_pump_allow_inline(inline_before);
  }

  bool inline_before = true;

  // Members are destroyed in reverse order, so the service scope ends before the temporary folder
  // goes.
  temp_folder_t folder;
  service_scope_t service;
  std::string path;
  sysfs_handle_t *file = nullptr;
};

TEST_P(IoPumpTest, ReadWriteRoundTrip) {
  char buffer[6] = {};
  // Six bytes from offset 4 of "0123456789abcdef" give "456789".
  io_request_t request = sysfs_io->read(file, buffer, 6, 4);
  ASSERT_NE(request, nullptr);
  EXPECT_TRUE(sysfs_io->wait(request));
  EXPECT_EQ(std::string(buffer, 6), "456789");

  // Three bytes at offset 14 replace "ef" and add one byte, so the file grows to 17 bytes.
  io_request_t write = sysfs_io->write(file, "XYZ", 3, 14);
  ASSERT_NE(write, nullptr);
  EXPECT_TRUE(sysfs_io->wait(write));
  EXPECT_EQ(read_file(path), "0123456789abcdXYZ");
  // Each wait gave its record back to the pool.
  EXPECT_EQ(io_requests_in_use(), 0u);
}

TEST_P(IoPumpTest, ReadPastTheEndFinishesNotOk) {
  char buffer[8];
  io_request_t request = sysfs_io->read(file, buffer, 8, 12);  // 4 bytes are there
  ASSERT_NE(request, nullptr);
  // Fewer bytes than the 8 asked for means the request ends not ok.
  EXPECT_FALSE(sysfs_io->wait(request));
  // An offset past the end still yields a request; the failure only shows at wait.
  io_request_t beyond = sysfs_io->read(file, buffer, 1, 100);
  ASSERT_NE(beyond, nullptr);
  EXPECT_FALSE(sysfs_io->wait(beyond));
}

TEST_P(IoPumpTest, IsDoneAndReleaseEndTheRequest) {
  char buffer[4];
  io_request_t request = sysfs_io->read(file, buffer, 4, 0);
  ASSERT_NE(request, nullptr);
  while (!sysfs_io->is_done(request)) std::this_thread::yield();
  EXPECT_TRUE(sysfs_io->is_done(request));  // does not end it
  // release ends a request that is done without a wait and returns its record.
  sysfs_io->release(request);
  EXPECT_EQ(io_requests_in_use(), 0u);
}

TEST_P(IoPumpTest, WriteToAReadOnlyFileFails) {
  sysfs_handle_t *read_only = sysfs_io->open(path.c_str(), 0, nullptr);
  ASSERT_NE(read_only, nullptr);
  // The write is accepted as a request and fails only at wait; the contents stay unchanged.
  io_request_t request = sysfs_io->write(read_only, "x", 1, 0);
  ASSERT_NE(request, nullptr);
  EXPECT_FALSE(sysfs_io->wait(request));
  sysfs_io->close(read_only);
  EXPECT_EQ(read_file(path), "0123456789abcdef");
}

// An allocator that always fails, so the pools cannot grow.
void *no_memory(size_t) { return nullptr; }

// Pools that cannot grow answer a failed request, never an exception or a
// stop; the records taken so far finish normally and none is lost.
TEST_P(IoPumpTest, PoolsThatCannotGrowFailTheRequest) {
  // The allocator is restored before the waits so that the held requests can finish.
  void *(*allocate)(size_t) = io_pump_allocate;
  io_pump_allocate = no_memory;
  // Hold requests unfinished until the idle records or events run out.
  std::vector<io_request_t> held;
  char buffer[4];
  bool refused = false;
  // The cap keeps the loop finite if the pools never need to grow; the check below then reports
  // it.
  for (int i = 0; i < 100000 && !refused; ++i) {
    io_request_t request = sysfs_io->read(file, buffer, 4, 0);
    if (request != nullptr)
      held.push_back(request);
    else
      refused = true;
  }
  io_pump_allocate = allocate;
  EXPECT_TRUE(refused) << "the pools never had to grow";
  // A refused read took no record, so the records in use are exactly the held ones.
  EXPECT_EQ(io_requests_in_use(), uint32_t(held.size()));
  for (io_request_t request : held) EXPECT_TRUE(sysfs_io->wait(request));
  EXPECT_EQ(io_requests_in_use(), 0u);
  // With memory back, the pools grow again.
  EXPECT_TRUE(sysfs_io->wait(sysfs_io->read(file, buffer, 4, 0)));
}

// Transfers that stop short or are interrupted go on where they stopped.
int interruptions = 0;
// Even-numbered calls report an interruption, and the others move at most 3 bytes on a read or 2
// on a write. A 16-byte read therefore takes six real steps (3+3+3+3+3+1).
int64_t stuttering_step(uint32_t type, intptr_t system, void *buffer, uint32_t size, uint64_t offset) {
  if (interruptions++ % 2 == 0) return sysfs_step_interrupted;
  uint32_t most = type == io_type_read ? 3 : 2;
  return sysfs_native_step(type, system, buffer, size < most ? size : most, offset);
}

TEST_P(IoPumpTest, ShortAndInterruptedTransfersComplete) {
  sysfs_io_swap_t swap;
  sysfs_transfer_step = stuttering_step;
  char buffer[16] = {};
  EXPECT_TRUE(sysfs_io->wait(sysfs_io->read(file, buffer, 16, 0)));
  EXPECT_EQ(std::string(buffer, 16), "0123456789abcdef");
  EXPECT_TRUE(sysfs_io->wait(sysfs_io->write(file, "hello", 5, 2)));
  // "hello" at offset 2 replaces "23456".
  EXPECT_EQ(read_file(path), "01hello789abcdef");
  // Short reads that reach the end still fall short of the size.
  EXPECT_FALSE(sysfs_io->wait(sysfs_io->read(file, buffer, 16, 4)));
}

// Every call reports failure.
int64_t failing_step(uint32_t, intptr_t, void *, uint32_t, uint64_t) { return sysfs_step_failed; }

TEST_P(IoPumpTest, FailingTransferIsNotOk) {
  sysfs_io_swap_t swap;
  sysfs_transfer_step = failing_step;
  char buffer[4];
  EXPECT_FALSE(sysfs_io->wait(sysfs_io->read(file, buffer, 4, 0)));
  // A failed request still gives its record back.
  EXPECT_EQ(io_requests_in_use(), 0u);
}

// Holds the first transfer on the pump thread until the test lets it go.
struct gate_t {
  event_t entered{true};
  event_t open{true};
  // Counts every call to the step; only the first one, seen as 0, blocks.
  std::atomic<int> calls{0};
};
// Global because the step is a plain function pointer and cannot carry state.
gate_t *gate = nullptr;

int64_t gated_step(uint32_t type, intptr_t system, void *buffer, uint32_t size, uint64_t offset) {
  // The atomic increment makes sure only one caller ever blocks, even when steps run on several
  // threads.
  if (gate->calls++ == 0) {
    gate->entered.set();
    gate->open.wait();
  }
  return sysfs_native_step(type, system, buffer, size, offset);
}

TEST_P(IoPumpTest, TenRequestsAllFinishWithNoMoreThanEightInFlight) {
  // Without this, the requester would run the first transfer itself and block on open, which only
  // this thread can set.
  pump_only_t pump_only;
  gate_t held;
  gate = &held;
  sysfs_io_swap_t swap;
  sysfs_transfer_step = gated_step;
  char buffers[10][4];
  std::vector<io_request_t> requests;
  requests.push_back(sysfs_io->read(file, buffers[0], 4, 0));
  // Returns once the pump thread sits inside the first transfer.
  held.entered.wait();
  // The pump is busy with the first; these pile up in its port.
  for (uint32_t i = 1; i < 10; ++i) requests.push_back(sysfs_io->read(file, buffers[i], 4, i));
  // With nine requests waiting, the pump fills its limit, which the peak check below expects.
  held.open.set();
  for (uint32_t i = 0; i < 10; ++i) {
    ASSERT_NE(requests[i], nullptr);
    EXPECT_TRUE(sysfs_io->wait(requests[i])) << i;
    // Request i read 4 bytes from offset i; for example, i = 3 gives "3456".
    EXPECT_EQ(std::string(buffers[i], 4), std::string("0123456789abcdef").substr(i, 4));
  }
  EXPECT_EQ(io_pump_peak_in_flight(), io_pump_max_in_flight);
  EXPECT_EQ(io_requests_in_use(), 0u);
}

// The requester carries out its own transfer only while the pump holds
// nothing; a request that comes while the pump is busy waits its turn there.
std::atomic<int> pump_side_reads{0};
// Any step that runs on a thread other than this one counts as a pump-side transfer.
std::thread::id requester_id;
int64_t noting_step(uint32_t type, intptr_t system, void *buffer, uint32_t size, uint64_t offset) {
  if (std::this_thread::get_id() != requester_id) ++pump_side_reads;
  return sysfs_native_step(type, system, buffer, size, offset);
}

TEST_P(IoPumpTest, RequesterTransfersOnlyWhenThePumpIsIdle) {
  if (!GetParam()) GTEST_SKIP() << "every request goes through the pump";
  if (!io_pump_offers_inline()) GTEST_SKIP() << "this platform's pump issues every request at its port";
  requester_id = std::this_thread::get_id();
  pump_side_reads = 0;
  sysfs_io_swap_t swap;
  sysfs_transfer_step = noting_step;
  char buffer[4];
  // The pump is idle, so this read runs on the requester and the count stays 0.
  EXPECT_TRUE(sysfs_io->wait(sysfs_io->read(file, buffer, 4, 0)));
  EXPECT_EQ(pump_side_reads.load(), 0);

  // Another thread's request held on the pump thread.
  gate_t held;
  gate = &held;
  // A lambda without captures converts to the function pointer and reaches its state through
  // globals.
  sysfs_transfer_step = [](uint32_t type, intptr_t system, void *data, uint32_t size, uint64_t offset) -> int64_t {
    if (std::this_thread::get_id() != requester_id) ++pump_side_reads;
    return gated_step(type, system, data, size, offset);
  };
  io_request_t first = nullptr;
  {
    pump_only_t pump_only;
    // join waits only for the read call to return; the transfer itself stays blocked on the pump
    // thread.
    std::thread other([&] { first = sysfs_io->read(file, buffer, 4, 0); });
    other.join();
    held.entered.wait();
  }
  char second_buffer[4];
  // Inline transfers are allowed again, but the pump is busy, so this request must queue behind
  // the first.
  io_request_t second = sysfs_io->read(file, second_buffer, 4, 8);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(sysfs_io->is_done(second));
  held.open.set();
  EXPECT_TRUE(sysfs_io->wait(first));
  EXPECT_TRUE(sysfs_io->wait(second));
  EXPECT_EQ(std::string(second_buffer, 4), "89ab");
  // Both the first and the second transfer ran off the requester's thread.
  EXPECT_EQ(pump_side_reads.load(), 2);
  EXPECT_LE(io_pump_peak_in_flight(), io_pump_max_in_flight);
}

TEST_P(IoPumpTest, ManyRequestersAtOnce) {
  std::vector<std::thread> requesters;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    requesters.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        char buffer[4];
        // Offsets 0 to 11 keep all 4 bytes inside the 16-byte file; for example, t = 3 and i = 10
        // give offset 1 and "1234".
        uint32_t at = uint32_t((t + i) % 12);
        io_request_t request = sysfs_io->read(file, buffer, 4, at);
        if (request == nullptr || !sysfs_io->wait(request) || std::memcmp(buffer, &"0123456789abcdef"[at], 4) != 0)
          ++failures;
      }
    });
  }
  for (auto &t : requesters) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_LE(io_pump_peak_in_flight(), io_pump_max_in_flight);
  EXPECT_EQ(io_requests_in_use(), 0u);
}

TEST(IoPumpStop, QueuedRequestsEndNotOkAndLaterPostsAreRefused) {
  temp_folder_t folder;
  std::string path = folder / "data.bin";
  write_file(path, std::string(64, 'x'));
  sysfs_io_swap_t swap(sysfs_io_native);
  // No service scope here, so the test starts the io itself and ends it through the stopper.
  sysfs_io->start();
  sysfs_handle_t *file = sysfs_io->open(path.c_str(), 0, nullptr);
  ASSERT_NE(file, nullptr);

  pump_only_t pump_only;
  gate_t held;
  gate = &held;
  sysfs_transfer_step = gated_step;
  char buffers[12][4];
  std::vector<io_request_t> requests;
  requests.push_back(sysfs_io->read(file, buffers[0], 4, 0));
  held.entered.wait();
  // Offsets up to 44 lie inside the 64-byte file, so only the stop can fail these reads.
  for (uint32_t i = 1; i < 12; ++i) requests.push_back(sysfs_io->read(file, buffers[i], 4, 4 * i));
  // The stopper's quit packet raises this count, which tells the test that the quit is in the port
  // behind the queued requests before it opens the gate.
  uint32_t posted = io_pump_posted_packets();
  std::thread stopper([] { sysfs_io->stop(); });
  while (io_pump_posted_packets() == posted) std::this_thread::yield();  // the quit is in
  held.open.set();
  stopper.join();

  // The first eight were issued before the quit was seen; the rest were
  // still queued.
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(sysfs_io->wait(requests[i]), i < 8) << i;
  char buffer[4];
  // Once stopped, posts are refused and read answers null.
  EXPECT_EQ(sysfs_io->read(file, buffer, 4, 0), nullptr);
  EXPECT_EQ(io_requests_in_use(), 0u);
  sysfs_io->close(file);
}

TEST(IoPumpStop, RestartsAfterStop) {
  temp_folder_t folder;
  std::string path = folder / "f";
  write_file(path, "abcd");
  // Each round starts and stops the service, so the second round shows that a start after a stop
  // works.
  for (int round = 0; round < 2; ++round) {
    service_scope_t service;
    sysfs_handle_t *file = sysfs_io->open(path.c_str(), 0, nullptr);
    ASSERT_NE(file, nullptr);
    char buffer[4];
    EXPECT_TRUE(sysfs_io->wait(sysfs_io->read(file, buffer, 4, 0)));
    sysfs_io->close(file);
  }
}

// The parameter true lets the requester transfer; false keeps every request on the pump.
INSTANTIATE_TEST_SUITE_P(BothPaths, IoPumpTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "RequesterMayTransfer" : "PumpOnly");
                         });

}  // namespace
}  // namespace vantor::test
