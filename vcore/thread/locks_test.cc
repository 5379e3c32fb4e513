#include "vcore/thread/locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vantor::test {
namespace {

// Reads a counter of the lock under its own recursive lock.
int32_t under_lock(rw_lock_t &lock, const int32_t &field) {
  std::lock_guard<std::recursive_mutex> guard(lock.lock);
  return field;
}

void wait_until_writer_waits(rw_lock_t &lock) {
  while (under_lock(lock, lock.waiting_writers) == 0) std::this_thread::yield();
}

TEST(RwLock, ReadersShareTheLock) {
  rw_lock_t lock;
  lock.lock_read();
  std::thread other([&] {
    lock.lock_read();
    lock.unlock();
  });
  other.join();  // would hang if the second reader had to wait
  EXPECT_EQ(lock.readers, 1);
  lock.unlock();
  EXPECT_EQ(lock.readers, 0);
}

TEST(RwLock, ArrivingReaderIsPreferredOverWaitingWriter) {
  rw_lock_t lock;
  std::atomic<bool> written{false};
  lock.lock_read();
  std::thread writer([&] {
    lock.lock_write();
    written = true;
    lock.unlock();
  });
  wait_until_writer_waits(lock);

  std::thread reader([&] {
    lock.lock_read();  // another reader is inside: no wait despite the writer
    EXPECT_FALSE(written.load());
    lock.unlock();
  });
  reader.join();
  EXPECT_FALSE(written.load());
  lock.unlock();
  writer.join();
  EXPECT_TRUE(written.load());
}

TEST(RwLock, WriterExcludesReadersUntilUnlock) {
  rw_lock_t lock;
  std::atomic<bool> inside{false};
  lock.lock_write();
  std::thread reader([&] {
    lock.lock_read();
    inside = true;
    lock.unlock();
  });
  for (int i = 0; i < 10000; ++i) std::this_thread::yield();
  EXPECT_FALSE(inside.load());
  lock.unlock();
  reader.join();
  EXPECT_TRUE(inside.load());
  EXPECT_EQ(lock.writing, 0);
}

TEST(RwLock, WaitingReaderFollowsTheWriterIn) {
  rw_lock_t lock;
  lock.lock_read();
  std::thread writer([&] {
    lock.lock_write();
    lock.unlock();
  });
  wait_until_writer_waits(lock);
  lock.unlock();  // the writer goes in, and then must let the reader in
  std::thread reader([&] {
    lock.lock_read();
    lock.unlock();
  });
  writer.join();
  reader.join();
  EXPECT_EQ(lock.readers, 0);
  EXPECT_EQ(lock.waiting_readers, 0);
  EXPECT_EQ(lock.waiting_writers, 0);
}

// Writers make the shared pair unequal while they hold the lock; a reader that
// ever sees them unequal was let in during a write.
TEST(RwLock, MixedLoadKeepsWritersExclusive) {
  rw_lock_t lock;
  int64_t a = 0, b = 0;
  std::atomic<int> torn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if ((i + t) % 4 == 0) {
          lock.lock_write();
          ++a;
          std::this_thread::yield();
          ++b;
          lock.unlock();
        } else {
          lock.lock_read();
          if (a != b) ++torn;
          lock.unlock();
        }
      }
    });
  }
  for (auto &t : threads) t.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(a, 2000);
  EXPECT_EQ(b, a);
  EXPECT_EQ(lock.readers, 0);
}

}  // namespace
}  // namespace vantor::test
