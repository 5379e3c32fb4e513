#include "vcore/thread/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vantor;

namespace {

TEST(Event, ManualResetReleasesEveryWaiterAndStaysSet) {
  event_t event(true);
  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) waiters.emplace_back([&] {
      event.wait();
      ++through;
    });
  event.set();
  for (auto &t : waiters) t.join();
  EXPECT_EQ(through.load(), 4);
  EXPECT_TRUE(event.is_set());
  event.wait();  // still set: does not block
  event.reset();
  EXPECT_FALSE(event.is_set());
}

TEST(Event, AutoResetLetsOneWaiterThroughPerSet) {
  event_t event(false);
  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) waiters.emplace_back([&] {
      event.wait();
      ++through;
    });
  for (int i = 1; i <= 3; ++i) {
    event.set();
    while (through.load() < i) std::this_thread::yield();
    // Give a wrongly released second waiter the chance to show itself.
    for (int k = 0; k < 1000; ++k) std::this_thread::yield();
    EXPECT_EQ(through.load(), i);
  }
  for (auto &t : waiters) t.join();
  EXPECT_FALSE(event.is_set());
}

TEST(Event, AutoResetSignalIsKeptUntilSomeoneWaits) {
  event_t event(false);
  event.set();
  event.set();  // still one signal
  event.wait();
  EXPECT_FALSE(event.is_set());
}

TEST(Semaphore, ReleaseByManyAdmitsThatMany) {
  semaphore_t semaphore;
  semaphore.release(2);
  EXPECT_EQ(semaphore.available(), 2u);
  std::thread a([&] { semaphore.acquire(); });
  std::thread b([&] { semaphore.acquire(); });
  a.join();
  b.join();
  EXPECT_EQ(semaphore.available(), 0u);
  std::thread c([&] { semaphore.acquire(); });
  semaphore.release(1);
  c.join();
  EXPECT_EQ(semaphore.available(), 0u);
}

}  // namespace
