// Kernel-style events on an atomic flag, with a mutex and condition variable for the threads that must sleep.
#include "platform/kernel/kernel_event.h"

#include <chrono>
#include <new>

namespace tavrimo {

// The flag and the sleeper count form a Dekker pair (both sequentially consistent): a Set either sees the sleeper and
// wakes it under the mutex, or the sleeper, checking the flag under the mutex after counting itself, sees the Set.
bool KernelEvent::Set() {
  if (set_.load() || set_.exchange(true)) return true;
  if (sleepers_.load() > 0) {
    { std::lock_guard<std::mutex> lock(mutex_); }
    if (manualReset_) {
      wake_.notify_all();
    } else {
      wake_.notify_one();
    }
  }
  return true;
}

bool KernelEvent::Reset() {
  set_.store(false);
  return true;
}

bool KernelEvent::TryTake() {
  if (manualReset_) return set_.load();
  bool expected = true;
  return set_.load() && set_.compare_exchange_strong(expected, false);
}

bool KernelEvent::Wait(std::int32_t timeoutMs) {
  if (TryTake()) return true;
  if (timeoutMs == 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(mutex_);
  sleepers_.fetch_add(1);
  bool taken = TryTake();
  while (!taken) {
    if (timeoutMs < 0) {
      wake_.wait(lock);
    } else if (wake_.wait_until(lock, deadline) == std::cv_status::timeout) {
      // A wake-up that raced with the time-out is not lost: the signal is still in the flag and taken here.
      taken = TryTake();
      break;
    }
    taken = TryTake();
  }
  sleepers_.fetch_sub(1);
  return taken;
}

std::shared_ptr<KernelEvent> CreateKernelEvent(bool manualReset, bool initiallySet) {
  try {
    // Not make_shared: the reference counts stay off the cache line of the flag.
    return std::shared_ptr<KernelEvent>(new KernelEvent(manualReset, initiallySet));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace tavrimo
