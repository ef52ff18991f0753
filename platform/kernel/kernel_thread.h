// Detached threads started with a stack reservation, and the handle that tells when one has finished its body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "platform/kernel/kernel_event.h"

namespace tavrimo {

// The handle of a started thread. The thread itself is detached and never joined; dropping the handle closes it
// without touching the thread.
class KernelThread {
 public:
  KernelThread() = default;
  KernelThread(const KernelThread&) = delete;
  KernelThread& operator=(const KernelThread&) = delete;

  // Waits up to timeoutMs (0 polls, negative waits without limit); true once the thread's body has returned.
  bool Wait(std::int32_t timeoutMs) { return finished_.Wait(timeoutMs); }

 private:
  friend struct ThreadStart;
  KernelEvent finished_{true, false};
};

// The smallest stack a thread can have here; smaller reservations are raised to it.
std::size_t ThreadStackMinimum();

// Starts a detached thread that runs body. stackReservation 0 takes the platform's default stack; any other value is
// the size of the stack to reserve (its pages are committed only as they are touched), raised to
// ThreadStackMinimum() when smaller. Returns the thread's handle, or nothing when the thread could not be started
// (body is then dropped without running).
std::shared_ptr<KernelThread> StartThread(std::function<void()>&& body, std::size_t stackReservation);

// The same for any callable; nothing, without an exception, when it cannot even be stored.
template <typename Body>
std::shared_ptr<KernelThread> StartThread(Body body, std::size_t stackReservation) {
  std::function<void()> function;
  try {
    function = std::move(body);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return StartThread(std::move(function), stackReservation);
}

// Test aid: lets the next skip thread starts through, then makes count starts fail as if the platform had refused
// them (count 0 ends it).
void FailThreadStartsForTesting(int count, int skip = 0);

// Test aid: the next thread started waits for release before its body, and sets finished once its body has returned
// (null events: no thread is held).
void HoldNextThreadForTesting(std::shared_ptr<KernelEvent> release, std::shared_ptr<KernelEvent> finished);

}  // namespace tavrimo
