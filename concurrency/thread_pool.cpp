// The thread pool: lifecycle, workers, the manager that grows the pool, and the waits.
#include "concurrency/thread_pool.h"

#include <algorithm>

#include "platform/kernel/pending_events.h"

namespace tavrimo {
namespace {

constexpr std::uintptr_t kQuitAddress = static_cast<std::uintptr_t>(-2);
constexpr CompletionPacket kQuitPacket{kQuitAddress, static_cast<std::uint32_t>(-1), static_cast<std::uintptr_t>(-1)};

constexpr int kDefaultWorkers = 5;
constexpr int kDefaultMaxWorkers = 20;
constexpr int kDefaultIdleTimeoutMs = 10000;
constexpr int kLeastIdleTimeoutMs = 100;
constexpr int kLeastStackSize = 8192;
constexpr std::size_t kManagerStackSize = 8192;
constexpr int kStartFailuresToGiveUp = 5;
// Waits that keep window events flowing are cut into slices of this length.
constexpr int kSliceMs = 20;
constexpr int kManagerEndSlices = 21;
constexpr int kFailedCreateManagerSlices = 11;
constexpr int kQuitPostsPerEventPass = 100;

// A worker stack size as the pool keeps it: 0 for the platform default, else at least 8192 and rounded down to a
// multiple of `multiple` (4096 in Create, 8192 in SetStackSize).
std::int32_t RoundedStackSize(int bytes, int multiple) {
  if (bytes == 0) return 0;
  if (bytes < kLeastStackSize) return kLeastStackSize;
  return bytes - bytes % multiple;
}

// Run numbers are unique across all pools, so a thread's cached port can never be taken for a later run's.
std::atomic<std::uint64_t> g_lastRun{0};

// Each submitting thread keeps its own reference to the port of the run it last submitted to: Submit then costs
// no reference counting, and the port cannot go away under a Submit that races with the run's end (a closed port
// refuses the post). The reference is dropped when the thread submits to another run or ends.
struct SubmitPortCache {
  std::uint64_t run = 0;
  std::shared_ptr<CompletionPort> port;
};
thread_local SubmitPortCache t_submitPort;

void SetIfAny(const std::shared_ptr<KernelEvent>& event) {
  if (event) event->Set();
}

// A mode cast from a number outside the enumeration counts as the default one.
CloseMode KnownCloseMode(CloseMode mode) {
  switch (mode) {
    case CloseMode::kDropAndWait:
    case CloseMode::kRunAndWait:
    case CloseMode::kDropNoWait:
    case CloseMode::kRunNoWait:
      return mode;
  }
  return CloseMode::kDropAndWait;
}

// A missing object counts as a wait that failed at once.
bool WaitOn(const std::shared_ptr<KernelEvent>& event, std::int32_t timeoutMs) {
  return event && event->Wait(timeoutMs);
}

}  // namespace

ThreadPool::~ThreadPool() { Close(CloseMode::kDropNoWait); }

ThreadPool::Objects ThreadPool::LoadObjects() const {
  return Objects{run_.load(),         completionPort_.Load(), managerWake_.Load(), workerStarted_.Load(),
                 taskDone_.Load(),    runGate_.Load()};
}

void ThreadPool::StoreObjects(const Objects& objects) {
  completionPort_.Store(objects.completionPort);
  managerWake_.Store(objects.managerWake);
  workerStarted_.Store(objects.workerStarted);
  taskDone_.Store(objects.taskDone);
  runGate_.Store(objects.runGate);
}

bool ThreadPool::Create(std::optional<int> initialWorkers, std::optional<int> maxWorkers,
                        std::optional<int> idleTimeoutMs, EventPumping pumping, std::optional<int> stackSize) {
  std::int32_t expected = kStopped;
  if (!state_.compare_exchange_strong(expected, kStarting)) return false;

  const int workers = initialWorkers ? std::max(*initialWorkers, 1) : kDefaultWorkers;
  maxWorkers_.store(maxWorkers ? std::max(*maxWorkers, workers) : kDefaultMaxWorkers, std::memory_order_relaxed);
  idleTimeoutMs_.store(idleTimeoutMs ? std::max(*idleTimeoutMs, kLeastIdleTimeoutMs) : kDefaultIdleTimeoutMs,
                       std::memory_order_relaxed);
  stackSize_.store(RoundedStackSize(stackSize.value_or(0), 4096), std::memory_order_relaxed);
  const bool pump = pumping == EventPumping::kPump;

  // Made in this order; whatever was made is closed again (its last reference dropped) when one fails.
  Objects objects;
  objects.completionPort = CreateCompletionPort();
  if (objects.completionPort) objects.managerWake = CreateKernelEvent(false, false);
  if (objects.managerWake) objects.workerStarted = CreateKernelEvent(false, false);
  if (objects.workerStarted) objects.taskDone = CreateKernelEvent(false, false);
  if (objects.taskDone) objects.runGate = CreateKernelEvent(true, true);
  if (!objects.runGate) {
    state_.store(kStopped);
    return false;
  }
  objects.run = g_lastRun.fetch_add(1) + 1;
  StoreObjects(objects);
  run_.store(objects.run);
  accepting_.store(1);
  liveWorkers_.store(0);
  busyWorkers_.store(0);
  queuedTasks_.store(0);
  managerRestedAt_.store(growthWakes_.load());  // nothing asked of the manager yet
  managerThread_ = StartThread([this, objects] { ManagerLoop(objects); }, kManagerStackSize);
  if (!managerThread_) {
    StoreObjects(Objects{});
    accepting_.store(0);
    state_.store(kStopped);
    return false;
  }

  int started = 0;
  int failures = 0;
  while (started < workers) {
    if (StartWorker(objects, false, false)) {
      ++started;
      failures = 0;
    } else if (++failures == kStartFailuresToGiveUp) {
      break;
    }
    if (pump) ProcessPendingEvents();
  }

  if (liveWorkers_.load() == 0) {
    // The manager sees a state other than running as soon as it wakes, and ends.
    objects.managerWake->Set();
    for (int slice = 0; slice < kFailedCreateManagerSlices && !managerThread_->Wait(kSliceMs); ++slice) {
      if (pump) ProcessPendingEvents();
    }
    managerThread_.reset();
    StoreObjects(Objects{});
    accepting_.store(0);
    state_.store(kStopped);
    return false;
  }
  state_.exchange(kRunning);
  return true;
}

bool ThreadPool::StartWorker(const Objects& objects, bool timed, bool fromManager) {
  if (fromManager) {
    // A manager that outlives its run (it first ran after the close gave up waiting for it) must not count a
    // worker of its own run into the next run's counters.
    std::int32_t live = liveWorkers_.load();
    do {
      if (live <= 0 || run_.load() != objects.run) return false;  // this run of the pool is over
    } while (!liveWorkers_.compare_exchange_weak(live, live + 1));
    if (run_.load() != objects.run) {  // the run ended, and another began, between the check and the count
      if (liveWorkers_.fetch_sub(1) == 1) TearDown();
      return false;
    }
  } else {
    liveWorkers_.fetch_add(1);
  }
  const auto stack = static_cast<std::size_t>(stackSize_.load(std::memory_order_relaxed));
  if (StartThread([this, objects, timed] { WorkerLoop(objects, timed); }, stack)) return true;
  if (liveWorkers_.fetch_sub(1) == 1 && fromManager) TearDown();
  return false;
}

void ThreadPool::WorkerLoop(const Objects& objects, bool timed) {
  if (state_.load() != kStopping) objects.workerStarted->Set();
  CompletionPacket packet;
  const auto takePacket = [&] {
    const std::int32_t wait = timed ? idleTimeoutMs_.load(std::memory_order_relaxed) : kInfinite;
    const bool taken = objects.completionPort->Dequeue(&packet, wait);
    // A paused pool holds its workers here, each with its packet; an open gate costs one read.
    if (!objects.runGate->Wait(0)) {
      heldWorkers_.fetch_add(1);
      objects.runGate->Wait(kInfinite);
      heldWorkers_.fetch_sub(1);
    }
    return taken;
  };
  bool taken = takePacket();
  while (accepting_.load() == 1 && taken && packet.completionAddress != kQuitAddress) {
    // Busy first, then no longer queued: a task is never missing from both counts.
    busyWorkers_.fetch_add(1);
    queuedTasks_.fetch_sub(1);
    reinterpret_cast<TaskRoutine>(packet.completionAddress)(static_cast<std::int32_t>(packet.transferred),
                                                            static_cast<std::intptr_t>(packet.key));
    // Idle first, then signalled: whoever the signal wakes can hand this worker its next task at once.
    busyWorkers_.fetch_sub(1);
    objects.taskDone->Set();
    taken = takePacket();
  }
  // Once the count is down, any other worker may tear the pool down: only the last one touches it again.
  if (liveWorkers_.fetch_sub(1) == 1) TearDown();
}

void ThreadPool::TearDown() {
  if (const auto port = completionPort_.Take()) port->Close();
  taskDone_.Take();
  runGate_.Take();
  managerWake_.Take();
  const std::shared_ptr<KernelEvent> workerStarted = workerStarted_.Take();
  accepting_.store(0);
  liveWorkers_.store(0);
  busyWorkers_.store(0);
  queuedTasks_.store(0);
  state_.exchange(kStopped);
  // Set only after the state has changed, so a closing thread that consumes this signal finds the pool stopped
  // and cannot go back to waiting on an event nobody will set again.
  SetIfAny(workerStarted);
}

void ThreadPool::ManagerLoop(const Objects& objects) {
  objects.managerWake->Wait(kInfinite);
  int failures = 0;
  // Tied to its run: once a later Create has started another run, the state reads running again but is not ours.
  while (state_.load() == kRunning && run_.load() == objects.run) {
    // Read before the look: a wake asked for after this read brings the manager back at once.
    const std::uint64_t wakes = growthWakes_.load();
    if (GrowthWanted()) {
      if (StartWorker(objects, true, true)) {
        failures = 0;
        objects.workerStarted->Wait(liveWorkers_.load() * 2 + 1000);
      } else if (++failures == kStartFailuresToGiveUp && run_.load() == objects.run) {
        maxWorkers_.store(liveWorkers_.load(), std::memory_order_relaxed);  // the pool stops growing
        failures = 0;
      }
    } else {
      if (run_.load() == objects.run) managerRestedAt_.store(wakes);
      objects.managerWake->Wait(kInfinite);
    }
    objects.runGate->Wait(kInfinite);  // a paused pool does not grow
  }
}

bool ThreadPool::GrowthWanted() const {
  const std::int32_t live = liveWorkers_.load();
  return live < maxWorkers_.load(std::memory_order_relaxed) && busyWorkers_.load() + queuedTasks_.load() - live > 0;
}

void ThreadPool::WakeManager() {
  growthWakes_.fetch_add(1);
  SetIfAny(managerWake_.Load());
}

bool ThreadPool::Close(CloseMode mode, std::optional<int> timeoutMs, EventPumping pumping) {
  std::int32_t expected = kRunning;
  if (!state_.compare_exchange_strong(expected, kStopping)) return expected == kStopped;
  const CloseMode closeMode = KnownCloseMode(mode);
  const bool pump = pumping == EventPumping::kPump;
  // This run's objects, held for the whole close: the quit packets and the final wait cannot reach the objects of
  // a later run, even when the last worker tears this one down while the close is still under way.
  const Objects objects = LoadObjects();
  // Taken now, while no worker can have left: once one has, the pool may stop and a new Create set this again.
  const std::shared_ptr<KernelThread> manager = std::move(managerThread_);  // leaves the member empty

  if (closeMode == CloseMode::kDropAndWait || closeMode == CloseMode::kDropNoWait) accepting_.store(0);
  SetIfAny(objects.taskDone);
  SetIfAny(objects.workerStarted);
  SetIfAny(objects.managerWake);
  SetIfAny(objects.runGate);

  if (manager) {
    for (int slice = 0; slice < kManagerEndSlices && !manager->Wait(kSliceMs); ++slice) {
      if (pump) ProcessPendingEvents();
    }
  }
  while (WaitOn(objects.workerStarted, 0)) {
  }

  // One quit packet for every live worker and one more; queued tasks are ahead of them in the queue.
  const std::int32_t quits = liveWorkers_.load() + 1;
  for (std::int32_t posted = 1; posted <= quits; ++posted) {
    if (objects.completionPort) objects.completionPort->Post(kQuitPacket);
    if (pump && posted % kQuitPostsPerEventPass == 0) ProcessPendingEvents();
  }
  if (closeMode == CloseMode::kDropNoWait || closeMode == CloseMode::kRunNoWait) return true;

  const int limit = timeoutMs.value_or(0);
  const std::int64_t began = ClockMilliseconds();
  while (state_.load() == kStopping) {
    if (pump) {
      if (limit > 0 && ClockMilliseconds() - began > limit) return false;
      WaitOn(objects.workerStarted, kSliceMs);
      ProcessPendingEvents();
    } else if (limit > 0) {
      if (!WaitOn(objects.workerStarted, limit)) return false;
    } else {
      WaitOn(objects.workerStarted, kInfinite);
    }
  }
  return true;
}

bool ThreadPool::Pause() {
  if (state_.load() != kRunning) return false;
  const auto gate = runGate_.Load();
  return gate && gate->Reset();
}

bool ThreadPool::Resume() {
  if (state_.load() != kRunning) return false;
  const auto gate = runGate_.Load();
  return gate && gate->Set();
}

bool ThreadPool::WaitWhilePaused(std::optional<int> timeoutMs) {
  if (state_.load() != kRunning) return false;
  return WaitOn(runGate_.Load(), timeoutMs.value_or(kInfinite));
}

bool ThreadPool::Submit(TaskRoutine task, std::optional<std::int32_t> argument, std::optional<std::intptr_t> context) {
  return SubmitAddress(reinterpret_cast<std::uintptr_t>(task), argument, context);
}

bool ThreadPool::SubmitAddress(std::uintptr_t address, std::optional<std::int32_t> argument,
                               std::optional<std::intptr_t> context) {
  if (state_.load() != kRunning || address == 0) return false;
  CompletionPort* port = PortForSubmit();
  // Counted before the post, so the task is never on its way uncounted.
  queuedTasks_.fetch_add(1);
  const bool posted = port && port->Post(CompletionPacket{address, static_cast<std::uint32_t>(argument.value_or(0)),
                                                          static_cast<std::uintptr_t>(context.value_or(0))});
  if (!posted) queuedTasks_.fetch_sub(1);
  if (GrowthWanted()) WakeManager();
  return posted;
}

CompletionPort* ThreadPool::PortForSubmit() const {
  const std::uint64_t run = run_.load();
  if (t_submitPort.run != run) {
    t_submitPort.port = completionPort_.Load();
    t_submitPort.run = run;
  }
  return t_submitPort.port.get();
}

bool ThreadPool::WaitTaskFinished(std::optional<int> timeoutMs, EventPumping pumping) {
  if (state_.load() != kRunning) return false;
  const auto taskDone = taskDone_.Load();
  if (!taskDone) return false;
  if (pumping != EventPumping::kPump) return taskDone->Wait(timeoutMs.value_or(kInfinite));
  const std::int64_t began = ClockMilliseconds();
  for (;;) {
    ProcessPendingEvents();
    if (taskDone->Wait(kSliceMs)) return true;
    if (timeoutMs && *timeoutMs != -1 && ClockMilliseconds() - began > *timeoutMs) return false;
  }
}

bool ThreadPool::SignalTaskFinished() {
  if (state_.load() != kRunning) return false;
  const auto taskDone = taskDone_.Load();
  return taskDone && taskDone->Set();
}

void ThreadPool::SetMaxWorkers(std::int32_t count) {
  if (state_.load() != kRunning) return;
  maxWorkers_.store(std::max(count, 1), std::memory_order_relaxed);
  if (GrowthWanted()) WakeManager();
}

void ThreadPool::SetIdleTimeout(std::int32_t milliseconds) {
  if (state_.load() != kRunning) return;
  idleTimeoutMs_.store(std::max(milliseconds, kLeastIdleTimeoutMs), std::memory_order_relaxed);
}

void ThreadPool::SetStackSize(std::int32_t bytes) {
  if (state_.load() != kRunning) return;
  stackSize_.store(RoundedStackSize(bytes, 8192), std::memory_order_relaxed);
}

}  // namespace tavrimo
