// The counting gate: never more inside than its places, a stop lets waiters go without a place.
#include "concurrency/counting_gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrimo {
namespace {

// Each thread enters, counts itself in at once, holds its place until every place is taken (or every thread has
// come in, for the last round), then counts itself out just before it leaves. Our count never runs ahead of the
// gate's, so its high-water mark equal to the places shows both that the gate let no more in and that it filled.
TEST(CountingGate, LetsExactlyItsPlacesThroughAtOnce) {
  for (int places : {1, 3, 8}) {
    SCOPED_TRACE(places);
    CountingGate gate(places);
    constexpr int kThreads = 12;
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;   // threads between their Enter and their Leave, as they counted themselves
    int most = 0;
    int entered = 0;  // threads that came in so far
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        if (!gate.Enter()) {
          ADD_FAILURE() << "the gate refused a thread without a stop";
          return;
        }
        {
          std::unique_lock lock(mutex);
          ++entered;
          most = std::max(most, ++inside);
          changed.notify_all();
          // A round ends only once the gate is full: so the places really are taken all at once.
          changed.wait(lock, [&] { return inside == places || entered == kThreads; });
          --inside;
        }
        gate.Leave();
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(most, places);
    EXPECT_EQ(gate.MostInside(), places);
    EXPECT_EQ(gate.Inside(), 0);
  }
}

TEST(CountingGate, StopReleasesWaitersWithoutAPlace) {
  CountingGate gate(1);
  std::atomic<bool> stop{false};
  ASSERT_TRUE(gate.Enter(&stop));
  auto waiter = std::async(std::launch::async, [&] { return gate.Enter(&stop); });
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  stop = true;
  gate.Wake();
  EXPECT_FALSE(waiter.get());
  EXPECT_EQ(gate.Inside(), 1);
  gate.Leave();
  EXPECT_FALSE(gate.Enter(&stop)) << "a stopped run takes no place even when one is free";
  EXPECT_EQ(gate.Inside(), 0);
}

TEST(CountingGate, PlacesBelowOneCountAsOne) {
  CountingGate gate(0);
  ASSERT_TRUE(gate.Enter());
  std::atomic<bool> stop{true};
  EXPECT_FALSE(gate.Enter(&stop));
  EXPECT_EQ(gate.Inside(), 1);
  gate.Leave();
}

}  // namespace
}  // namespace tavrimo
