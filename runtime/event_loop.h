// A plain event loop without any window system: what a headless test or the command line drives the core with.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "runtime/executor.h"

namespace tavrimo {

// The owning thread is the one that runs the loop (Run or RunUntil). Posted routines run in the order they were
// posted; timers run when due, earliest first, equal times in start order; a timer's routine is an event like any
// other. Routines run with no lock held, so they may post, start and cancel timers themselves.
class EventLoop final : public Executor {
 public:
  EventLoop() = default;
  ~EventLoop() override;
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  void Post(std::function<void()> routine) override;
  std::uint64_t StartTimer(int delayMs, std::function<void()> routine) override;
  void CancelTimer(std::uint64_t id) override;
  // Workers are detached: whatever they reach must outlive them.
  void StartDetached(std::function<void()> routine) override;

  // Runs events until Quit is called (from a routine or another thread).
  void Run();
  // Runs events until done() holds (checked before the first event and after each), Quit is called, or timeoutMs has
  // passed. True when done() held.
  bool RunUntil(const std::function<bool()>& done, int timeoutMs);
  // Ends the current Run or RunUntil after the routine running now; a later Run starts afresh.
  void Quit();

 private:
  using Clock = std::chrono::steady_clock;
  // Waits for the next event until deadline and takes it; empty when none came or the loop was told to quit.
  std::function<void()> Next(Clock::time_point deadline);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> posted_;
  // By due time, then by id: ids grow, so equal times keep their start order.
  std::map<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> timers_;
  std::map<std::uint64_t, Clock::time_point> timerDue_;
  std::uint64_t lastTimer_ = 0;
  bool quit_ = false;
};

}  // namespace tavrimo
