// Kernel-style events: auto-reset or manual-reset, set, reset and waited on with a time-out.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tavrimo {

// A time-out that never expires; every negative time-out counts as this.
inline constexpr std::int32_t kInfinite = -1;

// An event as the kernel offers it. An auto-reset event releases one waiter per Set and clears itself as that waiter
// goes; a manual-reset event stays set, releasing every waiter, until Reset. Setting a set event changes nothing.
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
  // Takes the signal when there is one (clearing it for an auto-reset event).
  bool TryTake();

  const bool manualReset_;
  std::atomic<bool> set_;
  // Threads inside the blocking part of Wait; Set takes the mutex to wake them only when there are any.
  std::atomic<int> sleepers_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
};

// Creates an unnamed event; nothing when it cannot be made.
std::shared_ptr<KernelEvent> CreateKernelEvent(bool manualReset, bool initiallySet);

}  // namespace tavrimo
