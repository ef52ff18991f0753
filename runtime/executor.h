// Where work runs: later on the owning thread, after a delay, or on a worker of its own.
#pragma once

#include <cstdint>
#include <functional>

namespace tavrimo {

// The owning thread's event queue and timers, and detached workers. Every operation may be called from any thread.
class Executor {
 public:
  virtual ~Executor() = default;
  // Runs routine later on the owning thread, as one of its events: how a worker hands its result back.
  virtual void Post(std::function<void()> routine) = 0;
  // A one-shot timer on the owning thread. Returns a non-zero id, or 0 when there are no timers (then routine never
  // runs); a cancelled or fired id is never reused.
  virtual std::uint64_t StartTimer(int delayMs, std::function<void()> routine) = 0;
  // A timer that fired or was cancelled already is left alone.
  virtual void CancelTimer(std::uint64_t id) = 0;
  // Runs routine on a new detached thread. When no thread can be started the routine does not run and nothing is
  // reported, as with the platform's own thread start.
  virtual void StartDetached(std::function<void()> routine) = 0;
};

}  // namespace tavrimo
