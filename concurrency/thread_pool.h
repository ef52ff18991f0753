// A pool of worker threads fed through a completion port: permanent workers, temporary ones added while tasks wait,
// pause and resume, and waits that can keep the calling thread's window events flowing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/kernel/clock.h"
#include "platform/kernel/completion_port.h"
#include "platform/kernel/handle_slot.h"
#include "platform/kernel/kernel_event.h"
#include "platform/kernel/kernel_thread.h"

namespace tavrimo {

// A task: runs on the worker that took it, with the two values it was submitted with.
using TaskRoutine = void (*)(std::int32_t argument, std::intptr_t context);

enum PoolState : std::int32_t { kStopped = 0, kRunning = 1, kStarting = 2, kStopping = 3 };

// The modes of ThreadPool::Close: whether queued tasks are dropped or run first, and whether the call waits for the
// pool to stop. A value outside these counts as kDropAndWait.
enum class CloseMode { kDropAndWait, kRunAndWait, kDropNoWait, kRunNoWait };
// Whether the waits of Create, Close and WaitTaskFinished keep the calling thread's window events flowing. Any value
// but kPump counts as kNone.
enum class EventPumping { kNone, kPump };

// The pool takes no lock: state changes by compare-exchange and exchange, the three counters by atomic increments
// and decrements, and all waiting is done on the kernel objects. See docs/thread-pool.md.
//
// Lifetime: the destructor closes with kDropNoWait, and workers still running after that touch the object. Close
// with a waiting mode (kDropAndWait or kRunAndWait) before destroying a pool, or keep the object alive until the
// process ends.
class ThreadPool {
 public:
  ThreadPool() = default;
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Starts the pool: initialWorkers permanent workers (default 5, at least 1), a maximum of maxWorkers (default
  // 20, never below the initial count), temporary workers ending after idleTimeoutMs without work (default 10000,
  // at least 100) and worker stacks of stackSize bytes (0 or omitted: the platform default; else at least 8192,
  // rounded down to a multiple of 4096). pumping: process window events while starting. False, with nothing
  // changed, unless the pool was stopped; false, back to stopped, when no worker could be started.
  bool Create(std::optional<int> initialWorkers = std::nullopt, std::optional<int> maxWorkers = std::nullopt,
              std::optional<int> idleTimeoutMs = std::nullopt, EventPumping pumping = EventPumping::kNone,
              std::optional<int> stackSize = std::nullopt);

  // Stops a running pool in the given mode (see CloseMode). A waiting close waits without limit unless timeoutMs is
  // above 0, and returns false when that time runs out (the pool then stops by itself). True at once on a stopped
  // pool; false while the pool is starting or already stopping.
  bool Close(CloseMode mode = CloseMode::kDropAndWait, std::optional<int> timeoutMs = std::nullopt,
             EventPumping pumping = EventPumping::kNone);

  // Pause holds every worker before its next task (and stops the pool from growing) until Resume.
  bool Pause();
  bool Resume();
  // True when the pool is not paused, or is resumed within timeoutMs (omitted: no limit).
  bool WaitWhilePaused(std::optional<int> timeoutMs = std::nullopt);

  // Queues one task; false, counters unchanged, when the pool is not running or the routine is missing.
  bool Submit(TaskRoutine task, std::optional<std::int32_t> argument = std::nullopt,
              std::optional<std::intptr_t> context = std::nullopt);
  // The same with the routine given as its code address.
  bool SubmitAddress(std::uintptr_t address, std::optional<std::int32_t> argument = std::nullopt,
                     std::optional<std::intptr_t> context = std::nullopt);

  // True when a task finished (or SignalTaskFinished was called) within timeoutMs (omitted or -1: no limit). Each
  // finish releases at most one waiter, and its worker already counts as idle when the wait returns. With kPump the
  // wait runs in 20 ms slices with window events processed.
  bool WaitTaskFinished(std::optional<int> timeoutMs = std::nullopt, EventPumping pumping = EventPumping::kNone);
  bool SignalTaskFinished();

  // Read without any lock, in every state.
  std::int32_t IdleCount() const { return liveWorkers_.load() - busyWorkers_.load(); }
  std::int32_t BusyCount() const { return busyWorkers_.load(); }
  std::int32_t QueuedCount() const { return queuedTasks_.load(); }
  std::int32_t WorkerCount() const { return liveWorkers_.load(); }
  std::int32_t MaxWorkers() const { return maxWorkers_.load(std::memory_order_relaxed); }
  // No task queued and none running; a submitted task counts as queued until its worker counts it as busy. The
  // queued count is read first: read the other way round, a task taken between the two reads would be missed.
  bool IsIdle() const { return queuedTasks_.load() == 0 && busyWorkers_.load() == 0; }
  std::int32_t State() const { return state_.load(); }
  std::int32_t IdleTimeout() const { return idleTimeoutMs_.load(std::memory_order_relaxed); }
  std::int32_t StackSize() const { return stackSize_.load(std::memory_order_relaxed); }
  // What a test waits for before it checks that something did not happen. ManagerAtRest: the manager sleeps and has
  // looked at the pool since the last wake asked of it, so it adds no worker until the next one. HeldCount: workers
  // that a pause holds, each with the packet it took.
  bool ManagerAtRest() const { return managerRestedAt_.load() == growthWakes_.load(); }
  std::int32_t HeldCount() const { return heldWorkers_.load(); }

  // Only while running. SetMaxWorkers: at least 1. SetIdleTimeout: at least 100, from each worker's next wait on.
  // SetStackSize: 0 for the default, else at least 8192 rounded down to a multiple of 8192, for workers started
  // afterwards.
  void SetMaxWorkers(std::int32_t count);
  void SetIdleTimeout(std::int32_t milliseconds);
  void SetStackSize(std::int32_t bytes);

 private:
  // The kernel objects of one run of the pool and the run's number; every thread of the run holds its own
  // references, and a thread that outlives its run knows by the number that the pool's counters are no longer its.
  struct Objects {
    std::uint64_t run = 0;
    std::shared_ptr<CompletionPort> completionPort;
    std::shared_ptr<KernelEvent> managerWake;
    std::shared_ptr<KernelEvent> workerStarted;
    std::shared_ptr<KernelEvent> taskDone;
    std::shared_ptr<KernelEvent> runGate;
  };

  void WorkerLoop(const Objects& objects, bool timed);
  void ManagerLoop(const Objects& objects);
  Objects LoadObjects() const;
  void StoreObjects(const Objects& objects);
  // Counts a worker in liveWorkers and starts its thread; uncounts it when the start fails. fromManager: count only
  // while the pool still has live workers and objects' run is the current one, and tear down when the failed start
  // leaves none.
  bool StartWorker(const Objects& objects, bool timed, bool fromManager);
  // The last worker out: closes the kernel objects, zeroes the counters, sets the state to stopped.
  void TearDown();
  // Tasks are waiting that no idle worker will take, and the pool may still grow.
  bool GrowthWanted() const;
  void WakeManager();
  // The port of the current run for Submit, through the calling thread's own reference (see the .cpp).
  CompletionPort* PortForSubmit() const;

  // Cache lines are laid out for the task path: the two counters every task writes have a line each, the fields
  // every task only reads share one, the handle slots (whose reads write a lock bit) share another, and the
  // manager's wake count has the last.
  static constexpr std::size_t kLine = 64;
  alignas(kLine) std::atomic<std::int32_t> state_{kStopped};
  std::atomic<std::int32_t> accepting_{0};
  std::atomic<std::int32_t> liveWorkers_{0};
  std::atomic<std::int32_t> maxWorkers_{0};
  std::atomic<std::int32_t> idleTimeoutMs_{0};
  std::atomic<std::int32_t> stackSize_{0};
  std::atomic<std::uint64_t> run_{0};  // the current run's number, unique in the process
  std::atomic<std::int32_t> heldWorkers_{0};  // written only while paused
  alignas(kLine) std::atomic<std::int32_t> busyWorkers_{0};
  alignas(kLine) std::atomic<std::int32_t> queuedTasks_{0};
  alignas(kLine) HandleSlot<CompletionPort> completionPort_;
  HandleSlot<KernelEvent> managerWake_;
  HandleSlot<KernelEvent> workerStarted_;
  HandleSlot<KernelEvent> taskDone_;
  HandleSlot<KernelEvent> runGate_;
  // Wakes asked of the manager for growth, and that count as the manager read it before the look that put it to
  // sleep. A line of their own: a pool that wants to grow writes the first on every Submit.
  alignas(kLine) std::atomic<std::uint64_t> growthWakes_{0};
  std::atomic<std::uint64_t> managerRestedAt_{0};
  // Set by Create while starting, taken by Close as it begins stopping: the state keeps the two apart.
  std::shared_ptr<KernelThread> managerThread_;
};

}  // namespace tavrimo
