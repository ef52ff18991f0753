// The kernel objects under the thread pool: completion port, events, detached threads with stack reservations, clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/completion_port.h"
#include "platform/kernel/kernel_event.h"
#include "platform/kernel/kernel_thread.h"
#include "test_support.h"

namespace tavrimo {

// Reaches the two steps of a ring push, to hold a cell claimed but not yet filled.
struct CompletionPortTestPeer {
  static constexpr std::size_t kRingSize = CompletionPort::kRingSize;
  static bool Claim(CompletionPort& port, std::size_t* position) { return port.ClaimCell(position); }
  static void Fill(CompletionPort& port, std::size_t position, const CompletionPacket& packet) {
    port.FillCell(position, packet);
  }
  // Fills the cell and wakes a sleeper, as Post ends.
  static void FinishPost(CompletionPort& port, std::size_t position, const CompletionPacket& packet) {
    port.FillCell(position, packet);
    port.WakeASleeper();
  }
  static int UnsignaledSleepers(CompletionPort& port) { return port.sleepers_.Unsignaled(); }
  // True while another thread holds the port's lock, as a taker does while it waits for a claimed cell.
  static bool LockHeld(CompletionPort& port) {
    if (!port.mutex_.try_lock()) return true;
    port.mutex_.unlock();
    return false;
  }
};

struct KernelEventTestPeer {
  static int UnsignaledSleepers(KernelEvent& event) { return event.sleepers_.Unsignaled(); }
};

namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

CompletionPacket Packet(std::uintptr_t address) { return CompletionPacket{address, 7, address * 10}; }

TEST(CompletionPort, PacketsLeaveInPostingOrderWithAllThreeValues) {
  CompletionPort port;
  // More than the lock-free ring holds, so the order also has to survive the overflow and its return to the ring.
  constexpr std::uintptr_t kPackets = 10000;
  for (std::uintptr_t i = 1; i <= kPackets; ++i) ASSERT_TRUE(port.Post(Packet(i)));
  for (std::uintptr_t i = 1; i <= kPackets; ++i) {
    CompletionPacket packet;
    ASSERT_TRUE(port.Dequeue(&packet, 0)) << i;
    ASSERT_EQ(packet.completionAddress, i);
    ASSERT_EQ(packet.transferred, 7u);
    ASSERT_EQ(packet.key, i * 10);
  }
  CompletionPacket packet;
  EXPECT_FALSE(port.Dequeue(&packet, 0));
}

TEST(CompletionPort, OrderHoldsWhilePostingAndTakingInterleave) {
  CompletionPort port;
  std::uintptr_t next = 1;
  std::uintptr_t expected = 1;
  // Posting 3 and taking 2 per step drives the queue through the ring, into the overflow and back.
  for (int step = 0; step < 6000; ++step) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(port.Post(Packet(next++)));
    for (int i = 0; i < 2; ++i) {
      CompletionPacket packet;
      ASSERT_TRUE(port.Dequeue(&packet, 0));
      ASSERT_EQ(packet.completionAddress, expected++);
    }
  }
  CompletionPacket packet;
  while (port.Dequeue(&packet, 0)) ASSERT_EQ(packet.completionAddress, expected++);
  EXPECT_EQ(expected, next);
}

TEST(CompletionPort, DequeueTimesOutWhenNothingComes) {
  CompletionPort port;
  CompletionPacket packet{1, 2, 3};
  const auto start = SteadyClock::now();
  EXPECT_FALSE(port.Dequeue(&packet, 60));
  EXPECT_GE(MsSince(start), 60);
  EXPECT_EQ(packet.completionAddress, 1u);  // untouched on failure
  EXPECT_FALSE(port.Dequeue(&packet, 0));
}

TEST(CompletionPort, SleepingTakerGetsALaterPacket) {
  CompletionPort port;
  CompletionPacket packet;
  std::thread poster([&] {
    // The taker is asleep in Dequeue before the packet comes.
    EXPECT_TRUE(WaitUntil([&] { return CompletionPortTestPeer::UnsignaledSleepers(port) == 1; }));
    port.Post(Packet(42));
  });
  EXPECT_TRUE(port.Dequeue(&packet, kInfinite));
  EXPECT_EQ(packet.completionAddress, 42u);
  poster.join();
}

TEST(CompletionPort, CloseReleasesSleepersAndRefusesPosts) {
  CompletionPort port;
  ASSERT_TRUE(port.Post(Packet(1)));
  std::atomic<int> released{0};
  std::vector<std::thread> takers;
  CompletionPacket first;
  ASSERT_TRUE(port.Dequeue(&first, 0));
  for (int i = 0; i < 3; ++i) {
    takers.emplace_back([&] {
      CompletionPacket packet;
      if (!port.Dequeue(&packet, kInfinite)) released.fetch_add(1);
    });
  }
  // Every taker is asleep in Dequeue: the close must wake sleepers, not merely refuse takers that come later.
  const bool allAsleep = WaitUntil([&] { return CompletionPortTestPeer::UnsignaledSleepers(port) == 3; });
  port.Close();
  for (std::thread& taker : takers) taker.join();
  EXPECT_TRUE(allAsleep) << "no taker was asleep when the port closed";
  EXPECT_EQ(released.load(), 3);
  EXPECT_FALSE(port.Post(Packet(2)));
  CompletionPacket packet;
  EXPECT_FALSE(port.Dequeue(&packet, 0));
}

// A poster that has claimed a ring cell but not filled it yet holds the oldest packet: a taker must wait for it
// rather than serve the overflow first.
TEST(CompletionPort, AHalfPostedPacketIsNotOvertakenByTheOverflow) {
  using Peer = CompletionPortTestPeer;
  CompletionPort port;
  std::size_t claimed = 0;
  ASSERT_TRUE(Peer::Claim(port, &claimed));
  for (std::uintptr_t i = 1; i <= Peer::kRingSize; ++i) ASSERT_TRUE(port.Post(Packet(i)));  // the last overflows

  std::atomic<std::uintptr_t> first{0};
  std::thread taker([&] {
    CompletionPacket packet;
    if (port.Dequeue(&packet, kInfinite)) first.store(packet.completionAddress);
  });
  // The taker has found the overflow non-empty and waits, holding the lock, for the claimed cell to be filled.
  ASSERT_TRUE(WaitUntil([&] { return Peer::LockHeld(port); }));
  EXPECT_EQ(first.load(), 0u);
  Peer::Fill(port, claimed, Packet(1000000));
  taker.join();
  EXPECT_EQ(first.load(), 1000000u);
  for (std::uintptr_t i = 1; i <= Peer::kRingSize; ++i) {
    CompletionPacket packet;
    ASSERT_TRUE(port.Dequeue(&packet, 0));
    ASSERT_EQ(packet.completionAddress, i);
  }
}

// A post's wake-up can be spent on a sleeper that finds only an older cell still being filled. When that cell's
// poster then wakes a sleeper, the packets behind it must reach the other sleeper too, not wait for its time-out.
TEST(CompletionPort, PacketsLeftBehindByAWokenTakerReachTheOtherSleepers) {
  using Peer = CompletionPortTestPeer;
  CompletionPort port;
  std::atomic<int> received{0};
  std::vector<std::thread> takers;
  for (int i = 0; i < 2; ++i) {
    takers.emplace_back([&] {
      CompletionPacket packet;
      if (port.Dequeue(&packet, 8000)) received.fetch_add(1);
    });
  }
  ASSERT_TRUE(WaitUntil([&] { return Peer::UnsignaledSleepers(port) == 2; }));
  std::size_t claimed = 0;
  ASSERT_TRUE(Peer::Claim(port, &claimed));
  ASSERT_TRUE(port.Post(Packet(2)));  // its wake-up finds the claimed cell empty and goes back to sleep
  ASSERT_TRUE(WaitUntil([&] { return Peer::UnsignaledSleepers(port) == 2; }));
  const auto finished = SteadyClock::now();
  Peer::FinishPost(port, claimed, Packet(1));
  for (std::thread& taker : takers) taker.join();
  EXPECT_EQ(received.load(), 2);
  EXPECT_LT(MsSince(finished), 4000);  // both at once, not the second one at its time-out
}

// Several posters and takers at once, the queue running through the ring and the overflow: every packet arrives
// exactly once, and what one taker receives from one poster comes in posting order.
void PostAndTakeConcurrently(int posters, int takers, std::uintptr_t each) {
  CompletionPort port;
  std::vector<std::thread> threads;
  std::vector<std::vector<std::uintptr_t>> seen(takers);
  for (int p = 0; p < posters; ++p) {
    threads.emplace_back([&port, p, each] {
      for (std::uintptr_t i = 0; i < each; ++i) port.Post(CompletionPacket{i, 0, static_cast<std::uintptr_t>(p)});
    });
  }
  std::atomic<std::uintptr_t> taken{0};
  for (int t = 0; t < takers; ++t) {
    threads.emplace_back([&, t] {
      CompletionPacket packet;
      while (taken.load() < posters * each) {
        if (!port.Dequeue(&packet, 20)) continue;
        taken.fetch_add(1);
        seen[t].push_back(packet.key * each + packet.completionAddress);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<int> count(posters * each, 0);
  int outOfOrder = 0;
  for (const auto& list : seen) {
    std::vector<std::uintptr_t> last(posters, 0);
    std::vector<bool> any(posters, false);
    for (std::uintptr_t value : list) {
      ++count[value];
      const std::uintptr_t poster = value / each;
      if (any[poster] && value < last[poster]) ++outOfOrder;
      any[poster] = true;
      last[poster] = value;
    }
  }
  EXPECT_EQ(outOfOrder, 0);
  for (std::size_t i = 0; i < count.size(); ++i) ASSERT_EQ(count[i], 1) << i;
}

TEST(CompletionPort, ManyPostersAndTakersLoseNothingAndKeepEachPostersOrder) {
  // More posters than processors: a poster is now and then preempted between claiming a cell and filling it.
  for (int round = 0; round < 4; ++round) PostAndTakeConcurrently(6, 3, 20000);
  PostAndTakeConcurrently(1, 4, 60000);
  PostAndTakeConcurrently(4, 1, 20000);
}

TEST(KernelEvent, AutoResetReleasesOneWaitPerSet) {
  KernelEvent event(false, true);  // initially set
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));  // the wait cleared it
  event.Set();
  event.Set();  // setting a set event changes nothing
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
}

TEST(KernelEvent, ManualResetStaysSetUntilReset) {
  KernelEvent event(true, false);
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(10));
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
}

TEST(KernelEvent, TimedWaitExpires) {
  KernelEvent event(false, false);
  const auto start = SteadyClock::now();
  EXPECT_FALSE(event.Wait(60));
  EXPECT_GE(MsSince(start), 60);
}

// Each Set of an auto-reset event goes to one sleeper at once, so back-to-back Sets release as many sleepers; one Set
// of a manual-reset event releases them all, even when it is reset straight after.
TEST(KernelEvent, SetsReleaseSleepersAtOnce) {
  for (bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "manual" : "auto");
    KernelEvent event(manual, false);
    constexpr int kSleepers = 3;
    std::atomic<int> woken{0};
    std::vector<std::thread> sleepers;
    for (int i = 0; i < kSleepers; ++i) {
      sleepers.emplace_back([&] {
        if (event.Wait(10000)) woken.fetch_add(1);
      });
    }
    const bool allInside = WaitUntil([&] { return KernelEventTestPeer::UnsignaledSleepers(event) == kSleepers; });
    EXPECT_TRUE(allInside) << "the sleepers did not all get inside Wait";
    if (manual) {
      event.Set();
      event.Reset();
    } else {
      for (int i = 0; i < kSleepers; ++i) event.Set();
    }
    for (std::thread& sleeper : sleepers) sleeper.join();
    EXPECT_EQ(woken.load(), kSleepers);
    EXPECT_FALSE(event.Wait(0));  // every signal went to a sleeper
  }
}

// Ping-pong through two auto-reset events: a lost wake-up would stall the exchange until the time-out.
TEST(KernelEvent, NoSignalIsLostBetweenTwoThreads) {
  KernelEvent ping(false, false);
  KernelEvent pong(false, false);
  constexpr int kRounds = 20000;
  std::atomic<int> misses{0};
  std::thread partner([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (!ping.Wait(5000)) misses.fetch_add(1);
      pong.Set();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    ping.Set();
    if (!pong.Wait(5000)) misses.fetch_add(1);
  }
  partner.join();
  EXPECT_EQ(misses.load(), 0);
}

TEST(KernelThread, RunsDetachedAndSignalsItsEnd) {
  std::atomic<int> ran{0};
  KernelEvent release(true, false);
  auto thread = StartThread(
      [&] {
        release.Wait(kInfinite);
        ran.store(1);
      },
      0);
  ASSERT_TRUE(thread);
  EXPECT_FALSE(thread->Wait(30));
  release.Set();
  EXPECT_TRUE(thread->Wait(5000));
  EXPECT_EQ(ran.load(), 1);
}

TEST(KernelThread, StackReservationIsAppliedAndRaisedToTheMinimum) {
  struct Case {
    std::size_t asked;
    std::size_t expected;  // what is asked of the platform
  };
  const std::size_t minimum = ThreadStackMinimum();
  const Case cases[] = {{1, minimum}, {8192, minimum}, {256 * 1024, 256 * 1024}, {1024 * 1024, 1024 * 1024}};
  for (const Case& c : cases) {
    std::atomic<std::size_t> size{0};
    auto thread = StartThread([&] { size.store(CurrentStackSize()); }, c.asked);
    ASSERT_TRUE(thread);
    ASSERT_TRUE(thread->Wait(5000));
    EXPECT_EQ(size.load(), StackOfPlainThread(c.expected)) << "asked " << c.asked;
  }
  // 0 is the platform's default stack.
  std::atomic<std::size_t> size{0};
  auto thread = StartThread([&] { size.store(CurrentStackSize()); }, 0);
  ASSERT_TRUE(thread);
  ASSERT_TRUE(thread->Wait(5000));
  EXPECT_EQ(size.load(), StackOfPlainThread(0));
}

TEST(KernelThread, InjectedStartFailuresRefuseThatManyStarts) {
  FailThreadStartsForTesting(2);
  std::atomic<int> ran{0};
  EXPECT_FALSE(StartThread([&] { ran.fetch_add(1); }, 0));
  EXPECT_FALSE(StartThread([&] { ran.fetch_add(1); }, 0));
  auto thread = StartThread([&] { ran.fetch_add(1); }, 0);
  ASSERT_TRUE(thread);
  ASSERT_TRUE(thread->Wait(5000));
  EXPECT_EQ(ran.load(), 1);
}

TEST(Clock, CountsMillisecondsMonotonically) {
  const std::int64_t first = ClockMilliseconds();
  std::this_thread::sleep_for(milliseconds(30));
  const std::int64_t second = ClockMilliseconds();
  EXPECT_GE(second - first, 30);
  EXPECT_LT(second - first, 5000);
}

}  // namespace
}  // namespace tavrimo
