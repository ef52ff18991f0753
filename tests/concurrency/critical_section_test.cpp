// The critical section: mutual exclusion, re-entry by the holder, TryEnter from other threads.
#include "concurrency/critical_section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tavrimo {
namespace {

int TryEnterFromAnotherThread(CriticalSection& lock) {
  int result = -1;
  std::thread other([&] {
    result = lock.TryEnter();
    if (result != 0) lock.Leave();
  });
  other.join();
  return result;
}

TEST(CriticalSection, HolderReentersAndMustLeaveAsOftenAsItEntered) {
  CriticalSection lock;
  EXPECT_NE(TryEnterFromAnotherThread(lock), 0);  // free: taken and left again
  lock.Enter();
  lock.Enter();
  EXPECT_NE(lock.TryEnter(), 0);  // the holder gets it again
  EXPECT_EQ(TryEnterFromAnotherThread(lock), 0);
  lock.Leave();
  lock.Leave();
  EXPECT_EQ(TryEnterFromAnotherThread(lock), 0);  // still held once
  lock.Leave();
  EXPECT_NE(TryEnterFromAnotherThread(lock), 0);
}

TEST(CriticalSection, EnterWaitsForTheHolder) {
  CriticalSection lock;
  std::atomic<bool> trying{false};
  std::atomic<bool> entered{false};
  std::atomic<bool> released{false};
  bool sawRelease = false;
  lock.Enter();
  std::thread other([&] {
    trying.store(true);
    lock.Enter();
    sawRelease = released.load();
    entered.store(true);
    lock.Leave();
  });
  // Once the other thread is on its way in, a lock that let it through would let it in well within this bound.
  while (!trying.load()) std::this_thread::yield();
  const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (!entered.load() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
  EXPECT_FALSE(entered.load());
  released.store(true);
  lock.Leave();
  other.join();
  EXPECT_TRUE(entered.load());
  EXPECT_TRUE(sawRelease) << "the other thread entered while the holder still held the lock";
}

// A plain counter changed only under the lock: a lock that let two threads in would lose increments (and the
// thread sanitizer would report the race).
TEST(CriticalSection, KeepsThreadsOutOfEachOther) {
  CriticalSection lock;
  long counter = 0;
  constexpr int kThreads = 4;
  constexpr int kEach = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        if (i % 2 == 0) {
          lock.Enter();
        } else {
          while (lock.TryEnter() == 0) std::this_thread::yield();
        }
        ++counter;
        lock.Leave();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, static_cast<long>(kThreads) * kEach);
}

}  // namespace
}  // namespace tavrimo
