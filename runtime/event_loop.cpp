// The plain event loop.
#include "runtime/event_loop.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace tavrimo {

EventLoop::~EventLoop() = default;

void EventLoop::Post(std::function<void()> routine) {
  if (!routine) return;
  // Notified under the lock: a worker's last post may let the owner return from its loop and destroy it at once,
  // and a notification after the unlock would then touch a destroyed condition variable.
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(routine));
  changed_.notify_all();
}

std::uint64_t EventLoop::StartTimer(int delayMs, std::function<void()> routine) {
  if (!routine) routine = [] {};  // an empty routine in the queue would read as "no event"
  const Clock::time_point due = Clock::now() + std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs);
  std::lock_guard lock(mutex_);  // notified under it, as a post is
  const std::uint64_t id = ++lastTimer_;
  timers_.emplace(std::make_pair(due, id), std::move(routine));
  timerDue_.emplace(id, due);
  changed_.notify_all();
  return id;
}

void EventLoop::CancelTimer(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  const auto due = timerDue_.find(id);
  if (due == timerDue_.end()) return;
  timers_.erase(std::make_pair(due->second, id));
  timerDue_.erase(due);
}

void EventLoop::StartDetached(std::function<void()> routine) {
  try {
    std::thread(std::move(routine)).detach();
  } catch (const std::system_error&) {
    // No thread: the routine is dropped.
  }
}

void EventLoop::Quit() {
  std::lock_guard lock(mutex_);  // notified under it, as a post is
  quit_ = true;
  changed_.notify_all();
}

std::function<void()> EventLoop::Next(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (quit_) return {};
    if (!posted_.empty()) {
      std::function<void()> routine = std::move(posted_.front());
      posted_.pop_front();
      return routine;
    }
    const Clock::time_point now = Clock::now();
    if (!timers_.empty() && timers_.begin()->first.first <= now) {
      auto first = timers_.begin();
      std::function<void()> routine = std::move(first->second);
      timerDue_.erase(first->first.second);
      timers_.erase(first);
      return routine;
    }
    if (now >= deadline) return {};
    const Clock::time_point wakeAt =
        timers_.empty() ? deadline : std::min(deadline, timers_.begin()->first.first);
    if (wakeAt == Clock::time_point::max()) {
      changed_.wait(lock);
    } else {
      changed_.wait_until(lock, wakeAt);
    }
  }
}

void EventLoop::Run() {
  while (std::function<void()> routine = Next(Clock::time_point::max())) routine();
  std::lock_guard lock(mutex_);
  quit_ = false;
}

bool EventLoop::RunUntil(const std::function<bool()>& done, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  bool held = done();
  while (!held) {
    std::function<void()> routine = Next(deadline);
    if (!routine) break;
    routine();
    held = done();
  }
  std::lock_guard lock(mutex_);
  quit_ = false;
  return held;
}

}  // namespace tavrimo
