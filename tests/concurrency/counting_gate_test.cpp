// The counting gate: never more inside than its places, a stop lets waiters go without a place.
#include "concurrency/counting_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace tavrimo {
namespace {

// Each thread enters, holds its place until everyone who could get in has, then leaves; the gate's own high-water
// mark and our count of threads inside at once must both equal the places.
TEST(CountingGate, LetsExactlyItsPlacesThroughAtOnce) {
  for (int places : {1, 3, 8}) {
    CountingGate gate(places);
    constexpr int kThreads = 12;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> passed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        GatePass pass(gate, nullptr);
        ASSERT_TRUE(pass.Entered());
        const int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // Hold the place until the gate is full (or everyone left has come through), so overlaps really happen.
        const int wanted = std::min(places, kThreads - passed.load());
        while (gate.Inside() < wanted && passed.load() < kThreads - places) std::this_thread::yield();
        --inside;
        ++passed;
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(most.load(), places) << places;
    EXPECT_EQ(gate.MostInside(), places) << places;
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
