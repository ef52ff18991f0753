// The row runner on a real pool: rows reach the work, a pool that cannot start refuses the batch, a stop waits for
// the rows running, and a pool stopped underneath leaves the running rows their work.
#include "concurrency/row_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "concurrency/test_support.h"
#include "concurrency/thread_pool.h"

namespace tavrimo {
namespace {

TEST(RowRunner, EveryHandedRowRunsOnceOnTheWorkers) {
  ThreadPool pool;
  RowRunner rows(pool);
  std::mutex mutex;
  std::multiset<int> ran;
  ASSERT_TRUE(rows.Start(3, [&](int row) {
    std::lock_guard lock(mutex);
    ran.insert(row);
  }));
  EXPECT_TRUE(rows.Running());
  EXPECT_EQ(pool.WorkerCount(), 3);
  EXPECT_EQ(rows.IdleWorkers(), 3);
  for (int row = 0; row < 40; ++row) EXPECT_TRUE(rows.Hand(row));
  ASSERT_TRUE(WaitUntil([&] { return rows.AllEnded(); }));
  rows.Stop();
  EXPECT_FALSE(rows.Running());
  EXPECT_EQ(pool.State(), kStopped);
  EXPECT_FALSE(rows.Hand(40));
  std::multiset<int> expected;
  for (int row = 0; row < 40; ++row) expected.insert(row);
  EXPECT_EQ(ran, expected);
  // The pool takes the next batch.
  std::atomic<int> second{-1};
  ASSERT_TRUE(rows.Start(1, [&](int row) { second = row; }));
  EXPECT_TRUE(rows.Hand(7));
  ASSERT_TRUE(WaitUntil([&] { return second.load() == 7; }));
  rows.Stop();
}

TEST(RowRunner, APoolThatCannotStartRefusesTheBatch) {
  ThreadPool pool;
  ASSERT_TRUE(pool.Create(1));  // someone else's pool runs already
  RowRunner rows(pool);
  std::atomic<int> calls{0};
  EXPECT_FALSE(rows.Start(2, [&](int) { ++calls; }));
  EXPECT_FALSE(rows.Running());
  EXPECT_FALSE(rows.Hand(0));
  EXPECT_EQ(rows.IdleWorkers(), 0);
  EXPECT_EQ(pool.State(), kRunning);  // left as it was
  EXPECT_EQ(pool.WorkerCount(), 1);
  EXPECT_TRUE(pool.Close(CloseMode::kDropAndWait));
  EXPECT_EQ(calls.load(), 0);
}

TEST(RowRunner, StopWaitsForTheRunningRow) {
  ThreadPool pool;
  RowRunner rows(pool);
  std::atomic<bool> release{false};
  std::atomic<bool> began{false};
  std::atomic<bool> finished{false};
  ASSERT_TRUE(rows.Start(1, [&](int) {
    began = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    finished = true;
  }));
  ASSERT_TRUE(rows.Hand(0));
  ASSERT_TRUE(WaitUntil([&] { return began.load(); }));
  EXPECT_EQ(rows.IdleWorkers(), 0);
  std::thread stopper([&] { rows.Stop(); });
  ASSERT_TRUE(WaitUntil([&] { return pool.State() == kStopping; }));
  release = true;
  stopper.join();
  EXPECT_TRUE(finished);
  EXPECT_EQ(pool.State(), kStopped);
}

// As at the program's end: the pool is closed without waiting while a row runs. The runner no longer runs, and its
// end leaves the row's work in place, so the row finishes on it (the address sanitizer sees any use after a free).
TEST(RowRunner, APoolStoppedUnderneathLeavesTheRunningRowItsWork) {
  ThreadPool pool;
  std::atomic<bool> release{false};
  std::atomic<bool> began{false};
  std::atomic<int> finishedRow{-1};
  {
    RowRunner rows(pool);
    const int offset = 100;  // held by the work itself: a freed work would lose it
    ASSERT_TRUE(rows.Start(1, [&, offset](int row) {
      began = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      finishedRow = row + offset;
    }));
    ASSERT_TRUE(rows.Hand(5));
    ASSERT_TRUE(WaitUntil([&] { return began.load(); }));
    ASSERT_TRUE(pool.Close(CloseMode::kDropNoWait));
    EXPECT_FALSE(rows.Running());
    EXPECT_FALSE(rows.Hand(6));
  }
  release = true;
  ASSERT_TRUE(WaitUntil([&] { return pool.State() == kStopped; }));
  EXPECT_EQ(finishedRow.load(), 105);
}

}  // namespace
}  // namespace tavrimo
