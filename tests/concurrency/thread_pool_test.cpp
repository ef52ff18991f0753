// The thread pool: start settings and their limits, growth and shrinking, the close modes, pause, the counters
// and what a refused call leaves behind.
#include "concurrency/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/kernel/pending_events.h"
#include "test_support.h"

namespace tavrimo {
namespace {

using SteadyClock = std::chrono::steady_clock;

// What the tasks of a test report to; a task finds it through its context value.
struct Probe {
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  std::atomic<std::int64_t> argumentSum{0};
  std::atomic<std::size_t> stackSize{0};
  std::atomic<std::thread::id> thread{};
  KernelEvent gate{true, false};  // blocking tasks wait here until the test opens it

  std::intptr_t Context() { return reinterpret_cast<std::intptr_t>(this); }
};

Probe& ProbeOf(std::intptr_t context) { return *reinterpret_cast<Probe*>(context); }

void CountingTask(std::int32_t argument, std::intptr_t context) {
  Probe& probe = ProbeOf(context);
  probe.started.fetch_add(1);
  probe.argumentSum.fetch_add(argument);
  probe.finished.fetch_add(1);
}

void BlockingTask(std::int32_t, std::intptr_t context) {
  Probe& probe = ProbeOf(context);
  probe.started.fetch_add(1);
  probe.gate.Wait(kInfinite);
  probe.finished.fetch_add(1);
}

void ThreadRecordingTask(std::int32_t, std::intptr_t context) {
  ProbeOf(context).thread.store(std::this_thread::get_id());
  ProbeOf(context).finished.fetch_add(1);
}

void StackMeasuringTask(std::int32_t, std::intptr_t context) {
  ProbeOf(context).stackSize.store(CurrentStackSize());
  ProbeOf(context).finished.fetch_add(1);
}

// Every test leaves its pool stopped with no thread of it alive, so the pool can be destroyed safely.
class ThreadPoolTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FailThreadStartsForTesting(0);
    HoldNextThreadForTesting(nullptr, nullptr);
    SetPendingEventsHook(nullptr);
    probe_.gate.Set();
    pool_.Close(CloseMode::kDropAndWait);
    EXPECT_TRUE(WaitUntil([&] { return pool_.State() == kStopped; }));
  }

  // Blocks `count` workers in tasks and waits until they are inside them.
  void OccupyWorkers(int count) {
    const int before = probe_.started.load();
    for (int i = 0; i < count; ++i) ASSERT_TRUE(pool_.Submit(&BlockingTask, 0, probe_.Context()));
    ASSERT_TRUE(WaitUntil([&] { return probe_.started.load() == before + count; }));
  }

  // The thread that runs the next task; an empty id when the task does not run.
  std::thread::id ThreadOfNextTask() {
    Probe probe;
    if (!pool_.Submit(&ThreadRecordingTask, 0, probe.Context())) return {};
    if (!WaitUntil([&] { return probe.finished.load() == 1; })) return {};
    return probe.thread.load();
  }

  ThreadPool pool_;
  Probe probe_;
};

TEST_F(ThreadPoolTest, CreateWithNothingGivenUsesTheDefaults) {
  ASSERT_TRUE(pool_.Create());
  EXPECT_EQ(pool_.State(), kRunning);
  EXPECT_EQ(pool_.WorkerCount(), 5);
  EXPECT_EQ(pool_.IdleCount(), 5);
  EXPECT_EQ(pool_.BusyCount(), 0);
  EXPECT_EQ(pool_.QueuedCount(), 0);
  EXPECT_TRUE(pool_.IsIdle());
  EXPECT_EQ(pool_.MaxWorkers(), 20);
  EXPECT_EQ(pool_.IdleTimeout(), 10000);
  EXPECT_EQ(pool_.StackSize(), 0);

  // Stack size 0: workers get the stack every thread gets by default.
  ASSERT_TRUE(pool_.Submit(&StackMeasuringTask, 0, probe_.Context()));
  ASSERT_TRUE(WaitUntil([&] { return probe_.finished.load() == 1; }));
  EXPECT_EQ(probe_.stackSize.load(), StackOfPlainThread(0));
}

TEST_F(ThreadPoolTest, CreateClampsItsSettings) {
  struct Case {
    std::optional<int> initial, maximum, idle, stack;
    int workers, expectedMax, expectedIdle, expectedStack;
  };
  const Case cases[] = {
      {0, {}, {}, {}, 1, 20, 10000, 0},  // at least one worker
      {-3, {}, {}, {}, 1, 20, 10000, 0},
      {4, 2, {}, {}, 4, 4, 10000, 0},  // the maximum is never below the start count
      {1, 0, {}, {}, 1, 1, 10000, 0},
      {2, 30, {}, {}, 2, 30, 10000, 0},
      {1, {}, 50, {}, 1, 20, 100, 0},  // idle time-out at least 100 ms
      {1, {}, 99, {}, 1, 20, 100, 0},
      {1, {}, 100, {}, 1, 20, 100, 0},
      {1, {}, 150, {}, 1, 20, 150, 0},
      {1, {}, {}, 0, 1, 20, 10000, 0},        // 0: the platform default
      {1, {}, {}, 5000, 1, 20, 10000, 8192},  // at least 8192
      {1, {}, {}, -1, 1, 20, 10000, 8192},
      {1, {}, {}, 8192, 1, 20, 10000, 8192},
      {1, {}, {}, 3 * 4096 + 1, 1, 20, 10000, 3 * 4096},  // down to a multiple of 4096
      {1, {}, {}, 5 * 4096 + 4095, 1, 20, 10000, 5 * 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "initial " << c.initial.value_or(-99) << " max " << c.maximum.value_or(-99)
                                      << " idle " << c.idle.value_or(-99) << " stack " << c.stack.value_or(-99));
    ASSERT_TRUE(pool_.Create(c.initial, c.maximum, c.idle, EventPumping::kNone, c.stack));
    EXPECT_EQ(pool_.WorkerCount(), c.workers);
    EXPECT_EQ(pool_.MaxWorkers(), c.expectedMax);
    EXPECT_EQ(pool_.IdleTimeout(), c.expectedIdle);
    EXPECT_EQ(pool_.StackSize(), c.expectedStack);
    ASSERT_TRUE(pool_.Close(CloseMode::kDropAndWait));
    EXPECT_EQ(pool_.State(), kStopped);
    EXPECT_EQ(pool_.WorkerCount(), 0);
  }
}

TEST_F(ThreadPoolTest, SettersClampAndApplyOnlyWhileRunning) {
  pool_.SetMaxWorkers(7);
  pool_.SetIdleTimeout(500);
  pool_.SetStackSize(65536);
  EXPECT_EQ(pool_.MaxWorkers(), 0);  // a stopped pool ignores them
  EXPECT_EQ(pool_.IdleTimeout(), 0);
  EXPECT_EQ(pool_.StackSize(), 0);

  ASSERT_TRUE(pool_.Create(2, 4, 1000, EventPumping::kNone, {}));
  struct StackCase {
    int given, expected;
  };
  // SetStackSize rounds to multiples of 8192, not 4096 as Create does.
  const StackCase stacks[] = {{0, 0}, {5000, 8192}, {-7, 8192}, {3 * 4096 + 1, 8192}, {20481, 16384}, {24576, 24576}};
  for (const StackCase& c : stacks) {
    pool_.SetStackSize(c.given);
    EXPECT_EQ(pool_.StackSize(), c.expected) << c.given;
  }
  pool_.SetIdleTimeout(50);
  EXPECT_EQ(pool_.IdleTimeout(), 100);
  pool_.SetIdleTimeout(2500);
  EXPECT_EQ(pool_.IdleTimeout(), 2500);
  pool_.SetMaxWorkers(0);
  EXPECT_EQ(pool_.MaxWorkers(), 1);
  pool_.SetMaxWorkers(9);
  EXPECT_EQ(pool_.MaxWorkers(), 9);
}

// The stack sizes reach real threads. The second size is far above the first because the C library gives a new
// thread any cached stack of up to four times the size it asks for.
TEST_F(ThreadPoolTest, WorkersGetTheRoundedStackSizes) {
  ASSERT_TRUE(pool_.Create(1, 1, {}, EventPumping::kNone, 20481));
  ASSERT_EQ(pool_.StackSize(), 20480);
  ASSERT_TRUE(pool_.Submit(&StackMeasuringTask, 0, probe_.Context()));
  ASSERT_TRUE(WaitUntil([&] { return probe_.finished.load() == 1; }));
  EXPECT_EQ(probe_.stackSize.load(), StackOfPlainThread(20480));

  // A worker started after SetStackSize (the permanent one is kept busy so that the pool grows) gets the size
  // rounded down to a multiple of 8192, where Create would have kept 1052672.
  pool_.SetStackSize(1048576 + 4097);
  ASSERT_EQ(pool_.StackSize(), 1048576);
  OccupyWorkers(1);
  pool_.SetMaxWorkers(2);
  ASSERT_TRUE(pool_.Submit(&StackMeasuringTask, 0, probe_.Context()));
  ASSERT_TRUE(WaitUntil([&] { return probe_.finished.load() == 2; }));
  EXPECT_EQ(probe_.stackSize.load(), StackOfPlainThread(1048576));
}

TEST_F(ThreadPoolTest, SecondCreateIsRefusedAndLeavesTheRunningPoolAlone) {
  ASSERT_TRUE(pool_.Create(2, 3, 1000, EventPumping::kNone, {}));
  EXPECT_FALSE(pool_.Create(4, 8, 5000, EventPumping::kNone, {}));
  EXPECT_EQ(pool_.State(), kRunning);
  EXPECT_EQ(pool_.WorkerCount(), 2);
  EXPECT_EQ(pool_.MaxWorkers(), 3);
  EXPECT_EQ(pool_.IdleTimeout(), 1000);
  ASSERT_TRUE(pool_.Submit(&CountingTask, 5, probe_.Context()));
  EXPECT_TRUE(WaitUntil([&] { return probe_.finished.load() == 1; }));
}

TEST_F(ThreadPoolTest, CloseOnAStoppedPoolSucceedsAtOnce) {
  for (CloseMode mode :
       {CloseMode::kDropAndWait, CloseMode::kRunAndWait, CloseMode::kDropNoWait, CloseMode::kRunNoWait}) {
    EXPECT_TRUE(pool_.Close(mode)) << static_cast<int>(mode);
  }
  ASSERT_TRUE(pool_.Create(1));
  ASSERT_TRUE(pool_.Close(CloseMode::kRunAndWait));
  EXPECT_TRUE(pool_.Close());
  EXPECT_EQ(pool_.State(), kStopped);
}

// One worker is kept in a task while three more wait in the queue; then the pool is closed in each mode.
TEST_F(ThreadPoolTest, CloseModesDropOrRunQueuedTasksAndWaitOrNot) {
  struct Case {
    CloseMode mode;
    bool runsQueued;
    bool waits;
  };
  const Case cases[] = {{CloseMode::kDropAndWait, false, true},
                        {CloseMode::kRunAndWait, true, true},
                        {CloseMode::kDropNoWait, false, false},
                        {CloseMode::kRunNoWait, true, false},
                        // a value cast from outside the enumeration counts as kDropAndWait
                        {static_cast<CloseMode>(7), false, true},
                        {static_cast<CloseMode>(-1), false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode));
    Probe probe;
    ASSERT_TRUE(pool_.Create(1, 1, {}, EventPumping::kNone, {}));
    ASSERT_TRUE(pool_.Submit(&BlockingTask, 0, probe.Context()));
    ASSERT_TRUE(WaitUntil([&] { return probe.started.load() == 1; }));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool_.Submit(&CountingTask, 1, probe.Context()));
    EXPECT_EQ(pool_.QueuedCount(), 3);

    if (c.waits) {
      std::atomic<bool> closed{false};
      bool result = false;
      std::thread closer([&] {
        result = pool_.Close(c.mode);
        closed.store(true);
      });
      ASSERT_TRUE(WaitUntil([&] { return pool_.State() == kStopping; }));  // the close has begun...
      EXPECT_FALSE(closed.load());  // ...and waits for the worker in its task
      probe.gate.Set();
      closer.join();
      EXPECT_TRUE(result);
      EXPECT_EQ(pool_.State(), kStopped);  // a waiting close returns once the pool has stopped
    } else {
      EXPECT_TRUE(pool_.Close(c.mode));  // returns although the worker is still in its task
      EXPECT_EQ(pool_.State(), kStopping);
      EXPECT_FALSE(pool_.Create(1));  // not before the last worker has ended
      probe.gate.Set();
      ASSERT_TRUE(WaitUntil([&] { return pool_.State() == kStopped; }));
    }
    EXPECT_EQ(probe.finished.load(), c.runsQueued ? 4 : 1);
    EXPECT_EQ(pool_.WorkerCount(), 0);
    EXPECT_EQ(pool_.QueuedCount(), 0);
    EXPECT_EQ(pool_.BusyCount(), 0);
  }
}

TEST_F(ThreadPoolTest, CloseThatRunsOutOfTimeReturnsFalseAndThePoolStopsLater) {
  for (EventPumping pumping : {EventPumping::kNone, EventPumping::kPump}) {
    SCOPED_TRACE(pumping == EventPumping::kPump ? "pumping" : "not pumping");
    Probe probe;
    ASSERT_TRUE(pool_.Create(1, 1, {}, EventPumping::kNone, {}));
    ASSERT_TRUE(pool_.Submit(&BlockingTask, 0, probe.Context()));
    ASSERT_TRUE(WaitUntil([&] { return probe.started.load() == 1; }));
    const auto start = SteadyClock::now();
    EXPECT_FALSE(pool_.Close(CloseMode::kRunAndWait, 60, pumping));
    EXPECT_GE(MsSince(start), 60);
    EXPECT_EQ(pool_.State(), kStopping);
    EXPECT_FALSE(pool_.Close(CloseMode::kDropAndWait));  // already stopping
    EXPECT_FALSE(pool_.Create(1));
    probe.gate.Set();
    ASSERT_TRUE(WaitUntil([&] { return pool_.State() == kStopped; }));
    EXPECT_EQ(probe.finished.load(), 1);
  }
}

// The manager adds temporary workers while tasks wait, never beyond the maximum; they end after the idle time-out
// (asked as 50 ms, so 100 ms) while the permanent worker stays.
TEST_F(ThreadPoolTest, TemporaryWorkersGrowToTheMaximumAndEndAfterTheIdleTimeOut) {
  ASSERT_TRUE(pool_.Create(1, 3, 50, EventPumping::kNone, {}));
  OccupyWorkers(1);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool_.Submit(&BlockingTask, 0, probe_.Context()));
  ASSERT_TRUE(WaitUntil([&] { return probe_.started.load() == 3; }));
  EXPECT_EQ(pool_.WorkerCount(), 3);
  EXPECT_EQ(pool_.BusyCount(), 3);
  EXPECT_EQ(pool_.QueuedCount(), 2);
  // Once the manager has looked at the full pool and gone back to sleep, it adds nobody until it is woken again.
  ASSERT_TRUE(WaitUntil([&] { return pool_.ManagerAtRest(); }));
  EXPECT_EQ(pool_.WorkerCount(), 3);  // the maximum holds although tasks still wait
  EXPECT_EQ(pool_.QueuedCount(), 2);

  const auto opened = SteadyClock::now();
  probe_.gate.Set();
  ASSERT_TRUE(WaitUntil([&] { return pool_.IsIdle(); }));
  EXPECT_EQ(probe_.finished.load(), 5);
  ASSERT_TRUE(WaitUntil([&] { return pool_.WorkerCount() == 1; }));
  EXPECT_GE(MsSince(opened), 100);  // no temporary worker ends before its idle time-out
  EXPECT_EQ(pool_.State(), kRunning);
}

// The permanent worker goes idle first, under a 100 ms time-out, and the two temporary ones afterwards under 300 ms:
// had the permanent worker a time-out, it would have ended long before the last temporary one does.
TEST_F(ThreadPoolTest, ThePermanentWorkerOutlastsTheTemporaryOnes) {
  ASSERT_TRUE(pool_.Create(1, 3, 100, EventPumping::kNone, {}));
  const std::thread::id permanent = ThreadOfNextTask();
  ASSERT_NE(permanent, std::thread::id());
  Probe first;
  ASSERT_TRUE(pool_.Submit(&BlockingTask, 0, first.Context()));
  ASSERT_TRUE(WaitUntil([&] { return first.started.load() == 1; }));
  OccupyWorkers(2);  // on two temporary workers
  ASSERT_EQ(pool_.WorkerCount(), 3);

  first.gate.Set();
  ASSERT_TRUE(WaitUntil([&] { return first.finished.load() == 1 && pool_.BusyCount() == 2; }));
  pool_.SetIdleTimeout(300);
  probe_.gate.Set();
  ASSERT_TRUE(WaitUntil([&] { return pool_.WorkerCount() == 1; }));  // both temporary workers have timed out
  EXPECT_EQ(ThreadOfNextTask(), permanent);
  EXPECT_EQ(pool_.State(), kRunning);
}

TEST_F(ThreadPoolTest, NoGrowthWhileIdleWorkersCanTakeTheTasks) {
  ASSERT_TRUE(pool_.Create(3, 10, {}, EventPumping::kNone, {}));
  OccupyWorkers(2);  // one worker left idle for one more task
  ASSERT_TRUE(pool_.Submit(&BlockingTask, 0, probe_.Context()));
  ASSERT_TRUE(WaitUntil([&] { return probe_.started.load() == 3; }));
  // A wake asked for the last task would keep the manager from resting until it had looked, and grown.
  ASSERT_TRUE(WaitUntil([&] { return pool_.ManagerAtRest(); }));
  EXPECT_EQ(pool_.WorkerCount(), 3);
}

TEST_F(ThreadPoolTest, PauseHoldsQueuedTasksUntilResume) {
  ASSERT_TRUE(pool_.Create(1, 1, {}, EventPumping::kNone, {}));
  OccupyWorkers(1);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool_.Submit(&CountingTask, 1, probe_.Context()));
  ASSERT_TRUE(pool_.Pause());
  EXPECT_FALSE(pool_.WaitWhilePaused(30));
  probe_.gate.Set();  // the running task finishes...
  ASSERT_TRUE(WaitUntil([&] { return probe_.finished.load() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return pool_.HeldCount() == 1; }));  // ...its worker takes the next packet...
  EXPECT_EQ(probe_.finished.load(), 1);  // ...but does not start it
  EXPECT_FALSE(pool_.IsIdle());
  EXPECT_EQ(pool_.QueuedCount(), 3);
  EXPECT_EQ(pool_.BusyCount(), 0);

  ASSERT_TRUE(pool_.Resume());
  EXPECT_TRUE(WaitUntil([&] { return pool_.HeldCount() == 0; }));
  EXPECT_TRUE(pool_.WaitWhilePaused(0));
  EXPECT_TRUE(pool_.WaitWhilePaused());
  ASSERT_TRUE(WaitUntil([&] { return pool_.IsIdle(); }));
  EXPECT_EQ(probe_.finished.load(), 4);
}

TEST_F(ThreadPoolTest, ClosingAPausedPoolReleasesItsWorkers) {
  ASSERT_TRUE(pool_.Create(2, 2, {}, EventPumping::kNone, {}));
  ASSERT_TRUE(pool_.Pause());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool_.Submit(&CountingTask, 1, probe_.Context()));
  EXPECT_TRUE(pool_.Close(CloseMode::kRunAndWait));
  EXPECT_EQ(probe_.finished.load(), 3);
  EXPECT_EQ(pool_.State(), kStopped);
}

TEST_F(ThreadPoolTest, OperationsOnAStoppedPoolAreRefused) {
  EXPECT_FALSE(pool_.Submit(&CountingTask, 1, probe_.Context()));
  EXPECT_FALSE(pool_.SubmitAddress(reinterpret_cast<std::uintptr_t>(&CountingTask), 1, probe_.Context()));
  EXPECT_FALSE(pool_.Pause());
  EXPECT_FALSE(pool_.Resume());
  EXPECT_FALSE(pool_.WaitWhilePaused(0));
  EXPECT_FALSE(pool_.WaitTaskFinished(0));
  EXPECT_FALSE(pool_.SignalTaskFinished());
  EXPECT_EQ(pool_.QueuedCount(), 0);
  EXPECT_EQ(pool_.State(), kStopped);
}

TEST_F(ThreadPoolTest, RefusedSubmissionsLeaveTheCountersAlone) {
  ASSERT_TRUE(pool_.Create(1, 1, {}, EventPumping::kNone, {}));
  ASSERT_TRUE(pool_.Pause());  // keeps the counters still
  ASSERT_TRUE(pool_.Submit(&CountingTask, 1, probe_.Context()));
  ASSERT_TRUE(WaitUntil([&] { return pool_.QueuedCount() == 1; }));
  EXPECT_FALSE(pool_.Submit(nullptr, 1, probe_.Context()));
  EXPECT_FALSE(pool_.SubmitAddress(0, 1, probe_.Context()));
  EXPECT_EQ(pool_.QueuedCount(), 1);
  EXPECT_EQ(pool_.BusyCount(), 0);
  EXPECT_EQ(pool_.WorkerCount(), 1);
  ASSERT_TRUE(pool_.Resume());
  ASSERT_TRUE(WaitUntil([&] { return pool_.IsIdle(); }));
  EXPECT_EQ(probe_.finished.load(), 1);
}

TEST_F(ThreadPoolTest, TasksReceiveTheirArgumentAndContext) {
  ASSERT_TRUE(pool_.Create(2, 2, {}, EventPumping::kNone, {}));
  ASSERT_TRUE(pool_.Submit(&CountingTask, -5, probe_.Context()));
  ASSERT_TRUE(pool_.SubmitAddress(reinterpret_cast<std::uintptr_t>(&CountingTask), 2147483647, probe_.Context()));
  ASSERT_TRUE(WaitUntil([&] { return probe_.finished.load() == 2; }));
  EXPECT_EQ(probe_.argumentSum.load(), 2147483647LL - 5);

  // Omitted values arrive as 0.
  static std::atomic<std::int64_t> seen{-1};
  seen.store(-1);
  TaskRoutine recordSum = [](std::int32_t argument, std::intptr_t context) {
    seen.store(static_cast<std::int64_t>(argument) * 1000 + context);
  };
  ASSERT_TRUE(pool_.Submit(recordSum));
  ASSERT_TRUE(WaitUntil([&] { return seen.load() != -1; }));
  EXPECT_EQ(seen.load(), 0);
  seen.store(-1);
  ASSERT_TRUE(pool_.Submit(recordSum, 3));
  ASSERT_TRUE(WaitUntil([&] { return seen.load() != -1; }));
  EXPECT_EQ(seen.load(), 3000);
}

// A task is counted as queued from before its post until its worker has counted it as busy: IsIdle cannot be true
// between a Submit and the end of its task. One task at a time, watched from the moment Submit returns, so the
// watch overlaps the worker's hand-over from the queued to the busy count again and again.
TEST_F(ThreadPoolTest, IsIdleIsNeverTrueWhileATaskIsOnItsWay) {
  ASSERT_TRUE(pool_.Create(1, 1, {}, EventPumping::kNone, {}));
  for (int i = 0; i < 50000; ++i) {
    ASSERT_TRUE(pool_.Submit(&CountingTask, 0, probe_.Context()));
    for (int look = 1; !pool_.IsIdle(); ++look) {
      if (look % 64 == 0) std::this_thread::yield();  // lets the worker run when it shares this processor
    }
    ASSERT_EQ(probe_.finished.load(), i + 1) << "idle before the task had ended";
  }
}

TEST_F(ThreadPoolTest, WaitTaskFinishedAndSignalTaskFinished) {
  ASSERT_TRUE(pool_.Create(1, 1, {}, EventPumping::kNone, {}));
  EXPECT_FALSE(pool_.WaitTaskFinished(30));
  EXPECT_TRUE(pool_.SignalTaskFinished());
  EXPECT_TRUE(pool_.WaitTaskFinished(0));
  EXPECT_FALSE(pool_.WaitTaskFinished(0));  // each finish releases one wait

  ASSERT_TRUE(pool_.Submit(&CountingTask, 0, probe_.Context()));
  EXPECT_TRUE(pool_.WaitTaskFinished());
  EXPECT_EQ(probe_.finished.load(), 1);

  const auto start = SteadyClock::now();
  EXPECT_FALSE(pool_.WaitTaskFinished(60, EventPumping::kPump));
  EXPECT_GE(MsSince(start), 60);
  ASSERT_TRUE(pool_.Submit(&CountingTask, 0, probe_.Context()));
  EXPECT_TRUE(pool_.WaitTaskFinished(-1, EventPumping::kPump));
  EXPECT_TRUE(WaitUntil([&] { return probe_.finished.load() == 2; }));
}

std::atomic<int> g_eventPasses{0};
void CountEventPass() { g_eventPasses.fetch_add(1); }

// The waits of Create, Close and WaitTaskFinished keep the calling thread's window events flowing when asked to.
TEST_F(ThreadPoolTest, PumpingWaitsProcessWindowEvents) {
  SetPendingEventsHook(&CountEventPass);
  g_eventPasses.store(0);
  ASSERT_TRUE(pool_.Create(3, {}, {}, EventPumping::kPump, {}));
  EXPECT_GE(g_eventPasses.load(), 3);  // once after each worker start

  g_eventPasses.store(0);
  EXPECT_FALSE(pool_.WaitTaskFinished(100, EventPumping::kPump));
  EXPECT_GE(g_eventPasses.load(), 2);

  OccupyWorkers(1);
  g_eventPasses.store(0);
  // The task ends only once the closing thread has processed events twice while it waits.
  std::thread opener([&] {
    WaitUntil([] { return g_eventPasses.load() >= 2; });
    probe_.gate.Set();
  });
  EXPECT_TRUE(pool_.Close(CloseMode::kDropAndWait, {}, EventPumping::kPump));
  opener.join();
  EXPECT_GE(g_eventPasses.load(), 2);
  EXPECT_EQ(pool_.State(), kStopped);

  g_eventPasses.store(0);
  ASSERT_TRUE(pool_.Create(1, 1, {}, EventPumping::kNone, {}));
  EXPECT_TRUE(pool_.Close(CloseMode::kRunAndWait));
  EXPECT_EQ(g_eventPasses.load(), 0);  // and only then
}

TEST_F(ThreadPoolTest, RestartsAfterClose) {
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(pool_.Create(run, run, {}, EventPumping::kNone, {}));
    EXPECT_EQ(pool_.WorkerCount(), run);
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(pool_.Submit(&CountingTask, 1, probe_.Context()));
    ASSERT_TRUE(pool_.Close(CloseMode::kRunAndWait));
    EXPECT_EQ(probe_.finished.load(), 50 * run);
    EXPECT_EQ(pool_.State(), kStopped);
  }
}

TEST_F(ThreadPoolTest, CreateFailsCleanlyWhenThreadsCannotStart) {
  struct Case {
    int failures, passing;  // the first `passing` thread starts succeed (the manager is the first)
    int workers;
    bool created;
    int expectedWorkers;
  };
  const Case cases[] = {
      {1, 0, 2, false, 0},  // no manager
      {5, 1, 2, false, 0},  // five failures in a row: gives up with no worker
      {4, 1, 2, true, 2},   // four are not enough to give up
      {5, 2, 3, true, 1},   // gives up after one worker, which is enough
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.failures << " failures after " << c.passing);
    FailThreadStartsForTesting(c.failures, c.passing);
    EXPECT_EQ(pool_.Create(c.workers, {}, {}, EventPumping::kNone, {}), c.created);
    FailThreadStartsForTesting(0);
    EXPECT_EQ(pool_.State(), c.created ? kRunning : kStopped);
    EXPECT_EQ(pool_.WorkerCount(), c.expectedWorkers);
    if (c.created) {
      ASSERT_TRUE(pool_.Submit(&CountingTask, 0, probe_.Context()));
      ASSERT_TRUE(pool_.Close(CloseMode::kRunAndWait));
    } else {
      EXPECT_FALSE(pool_.Submit(&CountingTask, 0, probe_.Context()));
    }
  }
  ASSERT_TRUE(pool_.Create(1, 1, {}, EventPumping::kNone, {}));  // nothing left behind that blocks a new start
}

TEST_F(ThreadPoolTest, ManagerStopsGrowingAfterFiveFailedStarts) {
  ASSERT_TRUE(pool_.Create(1, 4, {}, EventPumping::kNone, {}));
  OccupyWorkers(1);
  FailThreadStartsForTesting(5);
  ASSERT_TRUE(pool_.Submit(&BlockingTask, 0, probe_.Context()));
  ASSERT_TRUE(WaitUntil([&] { return pool_.MaxWorkers() == 1; }));
  EXPECT_EQ(pool_.WorkerCount(), 1);
  probe_.gate.Set();
  ASSERT_TRUE(WaitUntil([&] { return pool_.IsIdle(); }));
  EXPECT_EQ(probe_.finished.load(), 2);
}

// A manager that first runs after its pool was closed (the close gave up waiting for it) and started again: it ends
// without counting a worker into the new run, and the new run grows only by its own manager.
TEST_F(ThreadPoolTest, AManagerThatOutlivesItsRunLeavesTheNextRunAlone) {
  const auto staleRelease = std::make_shared<KernelEvent>(true, false);
  const auto staleFinished = std::make_shared<KernelEvent>(true, false);
  HoldNextThreadForTesting(staleRelease, staleFinished);  // Create starts its manager first
  ASSERT_TRUE(pool_.Create(1, 1, {}, EventPumping::kNone, {}));
  ASSERT_TRUE(pool_.Close(CloseMode::kDropAndWait));
  ASSERT_EQ(pool_.State(), kStopped);

  // The next run wants to grow (its one worker busy, a task queued) while its own manager is held too.
  const auto newRelease = std::make_shared<KernelEvent>(true, false);
  const auto newFinished = std::make_shared<KernelEvent>(true, false);
  HoldNextThreadForTesting(newRelease, newFinished);
  ASSERT_TRUE(pool_.Create(1, 3, {}, EventPumping::kNone, {}));
  OccupyWorkers(1);
  ASSERT_TRUE(pool_.Submit(&BlockingTask, 0, probe_.Context()));

  staleRelease->Set();
  ASSERT_TRUE(staleFinished->Wait(20000)) << "the old run's manager kept working in the new run";
  EXPECT_EQ(pool_.WorkerCount(), 1);
  EXPECT_EQ(pool_.MaxWorkers(), 3);
  EXPECT_EQ(pool_.QueuedCount(), 1);

  newRelease->Set();
  ASSERT_TRUE(WaitUntil([&] { return probe_.started.load() == 2; })) << "the new run's own manager did not grow it";
  EXPECT_EQ(pool_.WorkerCount(), 2);
  probe_.gate.Set();
  ASSERT_TRUE(pool_.Close(CloseMode::kDropAndWait));
  EXPECT_TRUE(newFinished->Wait(20000));
}

TEST_F(ThreadPoolTest, DestroyingAStoppedPoolIsHarmless) {
  auto pool = std::make_unique<ThreadPool>();
  ASSERT_TRUE(pool->Create(2, 2, {}, EventPumping::kNone, {}));
  ASSERT_TRUE(pool->Submit(&CountingTask, 0, probe_.Context()));
  ASSERT_TRUE(pool->Close(CloseMode::kRunAndWait));
  pool.reset();
  pool = std::make_unique<ThreadPool>();  // never started
  pool.reset();
  EXPECT_EQ(probe_.finished.load(), 1);
}

}  // namespace
}  // namespace tavrimo
