// A completion port: a first-in, first-out queue of three-value packets that threads post to and dequeue from.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/kernel/wait_list.h"

namespace tavrimo {

struct CompletionPacket {
  std::uintptr_t completionAddress = 0;  // the overlapped-pointer slot
  std::uint32_t transferred = 0;
  std::uintptr_t key = 0;
};

// The queue of a completion port. Packets leave in the order they were posted; a thread that finds it empty
// sleeps until a packet comes, its time-out ends or the port is closed.
class CompletionPort {
 public:
  CompletionPort();
  CompletionPort(const CompletionPort&) = delete;
  CompletionPort& operator=(const CompletionPort&) = delete;

  // Queues one packet; false when the port is closed or the queue cannot grow (nothing queued then).
  bool Post(const CompletionPacket& packet);

  // Takes the oldest packet into *packet, waiting up to timeoutMs for one (0 polls, negative waits without limit);
  // false, *packet untouched, on time-out or when the port is or becomes closed.
  bool Dequeue(CompletionPacket* packet, std::int32_t timeoutMs);

  // Closes the port: queued packets are dropped, sleeping threads return false, later posts fail.
  void Close();

 private:
  friend struct CompletionPortTestPeer;

  // One slot of the ring. sequence tells whose turn the slot is: the position a poster may fill, or that position
  // plus 1 once the packet is in and a taker may empty it.
  struct Cell {
    std::atomic<std::size_t> sequence{0};
    CompletionPacket packet;
  };
  static constexpr std::size_t kRingSize = 4096;  // a power of two
  static constexpr std::size_t kLine = 64;

  // Packets that found the ring full, oldest first, in a buffer that doubles when full and is reused.
  class Overflow {
   public:
    bool Empty() const { return count_ == 0; }
    std::size_t Size() const { return count_; }
    bool Push(const CompletionPacket& packet);  // false when the buffer cannot grow
    const CompletionPacket& Front() const { return buffer_[head_]; }
    void PopFront();
    void Clear() { head_ = count_ = 0; }

   private:
    std::unique_ptr<CompletionPacket[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
  };

  // A push in its two steps: claiming the next cell (false when the ring is full), then filling the claimed cell,
  // which hands it to the takers. Between the two the ring looks empty at that cell.
  bool ClaimCell(std::size_t* position);
  void FillCell(std::size_t position, const CompletionPacket& packet);
  bool TryPushRing(const CompletionPacket& packet) {
    std::size_t position;
    if (!ClaimCell(&position)) return false;
    FillCell(position, packet);
    return true;
  }
  bool TryPopRing(CompletionPacket* packet);
  // Takes the oldest packet without sleeping: from the ring, else from the overflow.
  bool TryTake(CompletionPacket* packet);
  // The same under mutex_. Taking from the overflow moves as many of its packets as fit into the (empty) ring, so
  // the next takers need no lock.
  bool TakeLocked(CompletionPacket* packet);
  // Queues under mutex_: into the ring unless the overflow holds packets (they must leave first).
  bool PushLocked(const CompletionPacket& packet);
  // After a post: wakes the sleeper that slept last, if any is not yet signalled. A poster that finds sleepers
  // signals one, and the next poster the next one, never the same sleeper twice.
  void WakeASleeper();

  // The ring: posters and takers claim positions with a compare-exchange and hand each packet over through its
  // cell's sequence, so a steady flow takes no lock and allocates nothing.
  std::unique_ptr<Cell[]> ring_;
  alignas(kLine) std::atomic<std::size_t> pushPosition_{0};
  alignas(kLine) std::atomic<std::size_t> popPosition_{0};
  // Packets that found the ring full. While any is here every new packet comes here too, which keeps the order.
  alignas(kLine) std::atomic<std::size_t> overflowCount_{0};
  std::atomic<bool> closed_{false};
  std::mutex mutex_;  // guards overflow_ and sleepers_
  WaitList sleepers_;
  Overflow overflow_;
};

// Creates a port not associated with any file; nothing when it cannot be made.
std::shared_ptr<CompletionPort> CreateCompletionPort();

}  // namespace tavrimo
