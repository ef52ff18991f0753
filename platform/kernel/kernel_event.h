// Kernel-style events: auto-reset or manual-reset, set, reset and waited on with a time-out.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/kernel/wait_list.h"

namespace tavrimo {

// A time-out that never expires; every negative time-out counts as this.
inline constexpr std::int32_t kInfinite = -1;

// An event as the kernel offers it. A Set of an auto-reset event goes straight to one sleeping waiter, or leaves the
// event set until one wait takes it; a manual-reset event stays set, releasing every waiter, until Reset. Setting a
// set event changes nothing.
class KernelEvent {
 public:
  KernelEvent(bool manualReset, bool initiallySet) : manualReset_(manualReset), set_(initiallySet) {}
  KernelEvent(const KernelEvent&) = delete;
  KernelEvent& operator=(const KernelEvent&) = delete;

  // Both always succeed; the result is the platform's success flag.
  bool Set();
  bool Reset();

  // Waits up to timeoutMs (0 polls, negative waits without limit); true when the event was set within the time. An
  // auto-reset event is cleared by the wait that takes it.
  bool Wait(std::int32_t timeoutMs);

 private:
  friend struct KernelEventTestPeer;
  // Takes the signal when there is one (clearing it for an auto-reset event).
  bool TryTake();
  // Under the mutex: a set event with sleepers gives its signal to them.
  void PassSignalToSleepersLocked();

  const bool manualReset_;
  std::atomic<bool> set_;
  std::mutex mutex_;
  WaitList sleepers_;
};

// Creates an unnamed event; nothing when it cannot be made.
std::shared_ptr<KernelEvent> CreateKernelEvent(bool manualReset, bool initiallySet);

}  // namespace tavrimo
