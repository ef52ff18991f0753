// The plain event loop: routines posted from many threads run on the loop's thread in their order, timers fire in
// due order and never early, a cancelled timer never runs, and RunUntil ends at its time-out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/event_loop.h"

namespace tavrimo {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(EventLoop, RoutinesPostedFromManyThreadsRunOnTheLoopsThreadEachThreadsInOrder) {
  constexpr int kThreads = 4, kEach = 500;
  EventLoop loop;
  const std::thread::id loopThread = std::this_thread::get_id();
  std::map<int, std::vector<int>> seen;  // the loop's thread only
  int ran = 0;
  bool allOnLoopThread = true;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int k = 0; k < kEach; ++k) {
        loop.Post([&, t, k] {
          allOnLoopThread = allOnLoopThread && std::this_thread::get_id() == loopThread;
          seen[t].push_back(k);
          ++ran;
        });
      }
    });
  }
  EXPECT_TRUE(loop.RunUntil([&] { return ran == kThreads * kEach; }, 20000));
  for (std::thread& poster : posters) poster.join();
  EXPECT_TRUE(allOnLoopThread);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach)) << "thread " << t;
    for (int k = 0; k < kEach; ++k) ASSERT_EQ(seen[t][k], k) << "thread " << t;
  }
}

TEST(EventLoop, TimersFireInDueOrderNeverEarlyAndARoutineMayStartMore) {
  EventLoop loop;
  const Clock::time_point start = Clock::now();
  std::vector<std::pair<char, std::int64_t>> fired;  // which, and when (ms after start)
  auto note = [&](char which) { return [&, which] { fired.emplace_back(which, MsSince(start)); }; };
  loop.StartTimer(60, note('d'));
  loop.StartTimer(20, note('a'));
  loop.StartTimer(40, note('b'));
  loop.StartTimer(40, note('c'));  // the same delay, started later: after b
  // A routine's own timer, due 30 ms after its routine ran (at 20 ms or later).
  loop.StartTimer(20, [&] { loop.StartTimer(30, note('e')); });
  EXPECT_TRUE(loop.RunUntil([&] { return fired.size() == 5; }, 20000));
  ASSERT_EQ(fired.size(), 5u);
  const std::map<char, std::int64_t> earliest{{'a', 20}, {'b', 40}, {'c', 40}, {'d', 60}, {'e', 50}};
  std::string order;
  std::map<char, std::int64_t> at;
  for (const auto& [which, atMs] : fired) {
    order += which;
    at[which] = atMs;
    EXPECT_GE(atMs, earliest.at(which)) << which << " fired early";
  }
  // Where e falls beside d depends on when its starter ran; the others keep their due order.
  std::string fixed = order;
  fixed.erase(fixed.find('e'), 1);
  EXPECT_EQ(fixed, "abcd");
  EXPECT_GE(at['e'] - at['a'], 30) << "e was due 30 ms after the routine that started it";
}

TEST(EventLoop, ACancelledTimerNeverRunsAndIdsAreNeverReused) {
  EventLoop loop;
  std::set<std::uint64_t> ids;
  bool cancelledRan = false, keptRan = false;
  const std::uint64_t cancelled = loop.StartTimer(10, [&] { cancelledRan = true; });
  const std::uint64_t kept = loop.StartTimer(30, [&] { keptRan = true; });
  EXPECT_NE(cancelled, 0u);
  EXPECT_NE(kept, 0u);
  EXPECT_NE(cancelled, kept);
  ids.insert({cancelled, kept});
  loop.CancelTimer(cancelled);
  loop.CancelTimer(cancelled);  // twice: harmless
  EXPECT_TRUE(loop.RunUntil([&] { return keptRan; }, 20000));
  loop.CancelTimer(kept);  // already fired: harmless
  // Run on past the cancelled timer's time: it stays cancelled.
  EXPECT_FALSE(loop.RunUntil([] { return false; }, 50));
  EXPECT_FALSE(cancelledRan);
  // A cancel from another thread, before the timer is due.
  bool otherRan = false;
  const std::uint64_t other = loop.StartTimer(100, [&] { otherRan = true; });
  ids.insert(other);
  std::thread([&] { loop.CancelTimer(other); }).join();
  EXPECT_FALSE(loop.RunUntil([] { return false; }, 200));
  EXPECT_FALSE(otherRan);
  for (int k = 0; k < 100; ++k) {
    const std::uint64_t id = loop.StartTimer(0, [] {});
    EXPECT_TRUE(ids.insert(id).second) << "id " << id << " given twice";
    if (k % 2 == 0) loop.CancelTimer(id);
  }
}

TEST(EventLoop, RunUntilEndsAtItsTimeOutOrAtOnceWhenDoneAlready) {
  EventLoop loop;
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(loop.RunUntil([] { return false; }, 150));
  const std::int64_t waited = MsSince(start);
  EXPECT_GE(waited, 150);
  EXPECT_LT(waited, 10000);
  // Done before any event: nothing posted runs.
  bool ran = false;
  loop.Post([&] { ran = true; });
  EXPECT_TRUE(loop.RunUntil([] { return true; }, 10000));
  EXPECT_FALSE(ran);
  // The routine posted before now runs at the next turn.
  EXPECT_TRUE(loop.RunUntil([&] { return ran; }, 10000));
}

TEST(EventLoop, QuitFromAnotherThreadEndsRunAndALaterRunStartsAfresh) {
  EventLoop loop;
  std::atomic<int> turns{0};
  loop.StartTimer(10, [&] { ++turns; });
  std::thread quitter([&] {
    while (turns.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    loop.Quit();
  });
  loop.Run();
  quitter.join();
  EXPECT_EQ(turns.load(), 1);
  // Quit from a routine of the next run.
  loop.Post([&] {
    ++turns;
    loop.Quit();
  });
  loop.Post([&] { turns += 10; });  // after the quit: waits for a later run
  loop.Run();
  EXPECT_EQ(turns.load(), 2);
  EXPECT_TRUE(loop.RunUntil([&] { return turns.load() == 12; }, 10000));
}

TEST(EventLoop, DetachedRoutinesRunOnAnotherThreadAndHandTheirResultBack) {
  EventLoop loop;
  std::promise<std::thread::id> worker;
  std::thread::id handedBackOn;
  loop.StartDetached([&] {
    worker.set_value(std::this_thread::get_id());
    loop.Post([&] { handedBackOn = std::this_thread::get_id(); });
  });
  EXPECT_TRUE(loop.RunUntil([&] { return handedBackOn != std::thread::id(); }, 20000));
  auto id = worker.get_future();
  ASSERT_EQ(id.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(id.get(), std::this_thread::get_id());
  EXPECT_EQ(handedBackOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace tavrimo
