// Kernel-style events on an atomic flag, with wait blocks for the threads that must sleep.
#include "platform/kernel/kernel_event.h"

#include <new>

namespace tavrimo {

// The flag and the sleeper count form a Dekker pair (both sequentially consistent): a Set either sees the sleeper
// and deals with it under the mutex, or the sleeper, looking at the flag after listing itself, sees the Set.
bool KernelEvent::Set() {
  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  if (sleepers_.Unsignaled() == 0) {
    if (!set_.load()) set_.store(true);  // a set event is left alone: a worker sets one after every task
    if (sleepers_.Unsignaled() == 0) return true;
    lock.lock();  // a sleeper listed itself meanwhile and may have missed the flag
  } else {
    lock.lock();
    if (!manualReset_ && sleepers_.SignalOne()) return true;  // handed over: the event stays clear
    set_.store(true);
  }
  PassSignalToSleepersLocked();
  return true;
}

void KernelEvent::PassSignalToSleepersLocked() {
  if (manualReset_) {
    if (set_.load()) sleepers_.SignalAll();
  } else if (sleepers_.Unsignaled() > 0 && set_.exchange(false) && !sleepers_.SignalOne()) {
    set_.store(true);
  }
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
  const auto deadline = WaitList::DeadlineAfter(timeoutMs);
  std::unique_lock<std::mutex> lock(mutex_);
  WaitList::Block self;
  sleepers_.Add(&self);
  bool taken = false;
  bool timedOut = false;
  for (;;) {
    // A signal handed over counts first; a wake-up that raced with the time-out is still taken here.
    if (self.signaled || TryTake()) {
      taken = true;
      break;
    }
    if (timedOut) break;
    timedOut = !WaitList::Sleep(&self, lock, timeoutMs, deadline);
  }
  sleepers_.Remove(&self);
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
