#include "vcore/thread/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vantor::test {
namespace {

TEST(Event, ManualResetReleasesEveryWaiterAndStaysSet) {
  event_t event(true);
  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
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
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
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

// Waiters that are asleep when the event is reset must still be woken by
// the next set: a reset may not forget them.
TEST(Event, ResetWhileWaitersSleepKeepsTheirWakeUp) {
  event_t event(true);
  std::atomic<int> started{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      ++started;
      event.wait();
    });
  while (started.load() < 3) std::this_thread::yield();
  // Give them the time to fall asleep; the test holds either way.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  event.reset();
  EXPECT_FALSE(event.is_set());
  event.set();
  for (auto &t : waiters) t.join();
  EXPECT_TRUE(event.is_set());
}

// One set ends one waiter of an auto-reset event; the others, asleep, are
// ended by the sets that follow and never lost.
TEST(Event, AutoResetWakesSleepersOneSetEach) {
  event_t event(false);
  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      event.wait();
      ++through;
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int i = 1; i <= 4; ++i) {
    event.set();
    while (through.load() < i) std::this_thread::yield();
  }
  for (auto &t : waiters) t.join();
  EXPECT_EQ(through.load(), 4);
  EXPECT_FALSE(event.is_set());
}

// A waiter may free the event as soon as its wait returns, as the request
// pool does; set must not read the event after the waiter can see it set.
// Run under AddressSanitizer this catches a set that still reads it.
TEST(Event, WaiterMayFreeTheEventAsSoonAsItIsSet) {
  for (int round = 0; round < 2000; ++round) {
    auto *event = new event_t(round % 2 == 0);
    std::thread waiter([event] {
      event->wait();
      delete event;
    });
    if (round % 3 == 0) std::this_thread::yield();  // now and then let the waiter sleep first
    event->set();
    waiter.join();
  }
}

TEST(Futex, WaitReturnsAtOnceWhenTheWordDiffers) {
  std::atomic<uint32_t> word{5};
  futex_wait(word, 4);
  futex_wake(word, 1);  // no sleeper: nothing happens
  EXPECT_EQ(word.load(), 5u);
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
}  // namespace vantor::test
