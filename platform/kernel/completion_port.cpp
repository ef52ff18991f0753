// The completion port's queue: a lock-free ring with an overflow under a mutex, a short watch before sleeping, and
// wake-ups only for sleepers that have not been signalled yet.
#include "platform/kernel/completion_port.h"

#include <new>
#include <thread>

namespace tavrimo {
namespace {

// How many times a dequeuing thread looks for a packet before it sleeps, yielding the processor between looks: a
// busy flow is handed over without a sleep and a wake-up, which cost the poster far more, and a poster that shares
// the processor with the watching thread gets to run.
constexpr int kWatchRounds = 20;

}  // namespace

CompletionPort::CompletionPort() : ring_(new Cell[kRingSize]) {
  for (std::size_t i = 0; i < kRingSize; ++i) ring_[i].sequence.store(i, std::memory_order_relaxed);
}

bool CompletionPort::ClaimCell(std::size_t* position) {
  std::size_t next = pushPosition_.load(std::memory_order_relaxed);
  for (;;) {
    const std::size_t sequence = ring_[next & (kRingSize - 1)].sequence.load(std::memory_order_acquire);
    const auto lead = static_cast<std::intptr_t>(sequence) - static_cast<std::intptr_t>(next);
    if (lead == 0) {
      if (pushPosition_.compare_exchange_weak(next, next + 1, std::memory_order_relaxed)) {
        *position = next;
        return true;
      }
    } else if (lead < 0) {
      return false;  // full
    } else {
      next = pushPosition_.load(std::memory_order_relaxed);
    }
  }
}

void CompletionPort::FillCell(std::size_t position, const CompletionPacket& packet) {
  Cell& cell = ring_[position & (kRingSize - 1)];
  cell.packet = packet;
  // Sequentially consistent: together with the sleeper count it forms the pair that keeps a wake-up from being
  // lost (a poster sees the sleeper, or the sleeper's last look sees the packet).
  cell.sequence.store(position + 1, std::memory_order_seq_cst);
}

bool CompletionPort::TryPopRing(CompletionPacket* packet) {
  std::size_t position = popPosition_.load(std::memory_order_relaxed);
  for (;;) {
    Cell& cell = ring_[position & (kRingSize - 1)];
    const std::size_t sequence = cell.sequence.load(std::memory_order_seq_cst);
    const auto lead = static_cast<std::intptr_t>(sequence) - static_cast<std::intptr_t>(position + 1);
    if (lead == 0) {
      if (popPosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
        *packet = cell.packet;
        cell.sequence.store(position + kRingSize, std::memory_order_release);
        return true;
      }
    } else if (lead < 0) {
      return false;  // empty
    } else {
      position = popPosition_.load(std::memory_order_relaxed);
    }
  }
}

// The capacity is always a power of two, so positions wrap with a mask.
bool CompletionPort::Overflow::Push(const CompletionPacket& packet) {
  if (count_ == capacity_) {
    const std::size_t larger = capacity_ == 0 ? kRingSize : capacity_ * 2;
    std::unique_ptr<CompletionPacket[]> grown(new (std::nothrow) CompletionPacket[larger]);
    if (!grown) return false;
    for (std::size_t i = 0; i < count_; ++i) grown[i] = buffer_[(head_ + i) & (capacity_ - 1)];
    buffer_ = std::move(grown);
    capacity_ = larger;
    head_ = 0;
  }
  buffer_[(head_ + count_) & (capacity_ - 1)] = packet;
  ++count_;
  return true;
}

void CompletionPort::Overflow::PopFront() {
  head_ = (head_ + 1) & (capacity_ - 1);
  --count_;
}

bool CompletionPort::TryTake(CompletionPacket* packet) {
  if (TryPopRing(packet)) return true;
  if (overflowCount_.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return TakeLocked(packet);
}

bool CompletionPort::TakeLocked(CompletionPacket* packet) {
  for (;;) {
    if (TryPopRing(packet)) return true;
    if (overflow_.Empty()) return false;
    // The ring also looks empty while a poster has claimed a cell but not yet filled it. That packet may be older
    // than the overflow's, so the overflow waits until the ring is drained (nothing claimed and not taken).
    const std::size_t taken = popPosition_.load(std::memory_order_acquire);
    if (pushPosition_.load(std::memory_order_acquire) == taken) break;
    std::this_thread::yield();
  }
  *packet = overflow_.Front();
  overflow_.PopFront();
  // The ring is drained and posters keep out of it while the overflow holds packets: moving them keeps the order.
  while (!overflow_.Empty() && TryPushRing(overflow_.Front())) overflow_.PopFront();
  overflowCount_.store(overflow_.Size(), std::memory_order_release);
  return true;
}

bool CompletionPort::PushLocked(const CompletionPacket& packet) {
  if (overflow_.Empty() && TryPushRing(packet)) return true;
  if (!overflow_.Push(packet)) return false;
  overflowCount_.store(overflow_.Size(), std::memory_order_release);
  return true;
}

void CompletionPort::WakeASleeper() {
  if (sleepers_.Unsignaled() == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  sleepers_.SignalOne();
}

bool CompletionPort::Post(const CompletionPacket& packet) {
  if (closed_.load(std::memory_order_acquire)) return false;
  if (overflowCount_.load(std::memory_order_acquire) != 0 || !TryPushRing(packet)) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!PushLocked(packet)) return false;
  }
  WakeASleeper();
  return true;
}

bool CompletionPort::Dequeue(CompletionPacket* packet, std::int32_t timeoutMs) {
  if (closed_.load(std::memory_order_acquire)) return false;
  if (TryTake(packet)) return true;
  if (timeoutMs == 0) return false;
  for (int round = 0; round < kWatchRounds; ++round) {
    std::this_thread::yield();
    if (TryTake(packet)) return true;
  }

  const auto deadline = WaitList::DeadlineAfter(timeoutMs);
  std::unique_lock<std::mutex> lock(mutex_);
  WaitList::Block self;
  sleepers_.Add(&self);
  bool taken = false;
  bool timedOut = false;
  for (;;) {
    if (closed_.load(std::memory_order_acquire)) break;
    // Also after the time-out: a packet whose wake-up raced with it is taken rather than left behind.
    if (TakeLocked(packet)) {
      taken = true;
      break;
    }
    if (timedOut) break;
    if (!self.listed) {
      // Signalled, but another thread took the packet first: list again and look once more before sleeping.
      sleepers_.Add(&self);
      continue;
    }
    timedOut = !WaitList::Sleep(&self, lock, timeoutMs, deadline);
  }
  sleepers_.Remove(&self);
  // A post finds a sleeper only if the sleeper looked at that post's cell; one that looked at an earlier cell still
  // being filled is woken by that cell's poster alone. So a woken taker that leaves packets behind passes the
  // wake-up on.
  if (taken && (!overflow_.Empty() || pushPosition_.load() != popPosition_.load())) sleepers_.SignalOne();
  return taken;
}

void CompletionPort::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_.store(true, std::memory_order_release);
  overflow_.Clear();
  overflowCount_.store(0, std::memory_order_release);
  sleepers_.SignalAll();
}

std::shared_ptr<CompletionPort> CreateCompletionPort() {
  try {
    // Not make_shared: the reference counts stay off the cache lines the queue works on.
    return std::shared_ptr<CompletionPort>(new CompletionPort);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace tavrimo
