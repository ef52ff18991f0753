// A lock for the threads of this process, re-entrant for the thread that holds it.
#pragma once

#include <mutex>

namespace tavrimo {

// Every Enter, and every TryEnter that returned non-zero, is matched by one Leave on the same thread. Waiting
// threads are not served in arrival order. The lock never moves while it exists (the object cannot be copied).
class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  // Blocks until the lock is free or already held by this thread.
  void Enter();
  void Leave();
  // Never blocks: non-zero when the lock was taken (or this thread already holds it), 0 when another thread holds it.
  int TryEnter();

 private:
  std::recursive_mutex section_;
};

}  // namespace tavrimo
