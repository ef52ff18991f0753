// The sleepers of one kernel object, each on a wait block of its own, as a kernel keeps them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tavrimo {

// Guarded by the owning object's mutex, except Unsignaled(), which a signaller reads first to pass the mutex by
// when nobody sleeps. A signal goes to one sleeper and takes its block off the list, so no later signal can go to
// the same sleeper again before it has run.
class WaitList {
 public:
  // Lives on its sleeper's stack while listed.
  struct Block {
    std::condition_variable wake;
    Block* next = nullptr;
    bool listed = false;
    bool signaled = false;
  };

  // Lists the block (the newest is signalled first, as a completion port wakes its threads). The count is
  // sequentially consistent: a signaller that does not see it has made its signal visible to the sleeper's next
  // look at the object.
  void Add(Block* block) {
    block->next = head_;
    head_ = block;
    block->listed = true;
    block->signaled = false;
    unsignaled_.fetch_add(1);
  }

  // Takes the block off the list unless a signaller already did.
  void Remove(Block* block) {
    if (!block->listed) return;
    for (Block** link = &head_; *link; link = &(*link)->next) {
      if (*link == block) {
        *link = block->next;
        block->listed = false;
        unsignaled_.fetch_sub(1);
        return;
      }
    }
  }

  // Signals the sleeper listed last; false when none is listed. The mutex is held throughout, so the block cannot
  // go away under the signal.
  bool SignalOne() {
    Block* block = head_;
    if (!block) return false;
    head_ = block->next;
    block->listed = false;
    block->signaled = true;
    unsignaled_.fetch_sub(1);
    block->wake.notify_one();
    return true;
  }

  void SignalAll() {
    while (SignalOne()) {
    }
  }

  int Unsignaled() const { return unsignaled_.load(); }

  // The end of a wait of timeoutMs from now; unused for a negative time-out (no limit).
  static std::chrono::steady_clock::time_point DeadlineAfter(std::int32_t timeoutMs) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  }

  // Sleeps on the block, with the owner's mutex released meanwhile, until it is woken or the deadline passes (never
  // for a negative time-out); false once the deadline has passed.
  static bool Sleep(Block* block, std::unique_lock<std::mutex>& lock, std::int32_t timeoutMs,
                    std::chrono::steady_clock::time_point deadline) {
    if (timeoutMs < 0) {
      block->wake.wait(lock);
      return true;
    }
    return block->wake.wait_until(lock, deadline) == std::cv_status::no_timeout;
  }

 private:
  Block* head_ = nullptr;
  std::atomic<int> unsignaled_{0};
};

}  // namespace tavrimo
