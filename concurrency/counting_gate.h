// A gate that lets at most a set number of threads through at once: how many bodies download at the same time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tavrimo {

class CountingGate {
 public:
  // places below 1 count as 1.
  explicit CountingGate(int places);
  CountingGate(const CountingGate&) = delete;
  CountingGate& operator=(const CountingGate&) = delete;

  // Waits for a free place and takes it: true. False, nothing taken, once stop is set (checked while waiting;
  // Wake makes waiters look at it at once).
  bool Enter(const std::atomic<bool>* stop = nullptr);
  void Leave();
  // Wakes every waiter so that each looks at its stop flag again.
  void Wake();

  int Inside() const;
  // The most threads that were inside at once since the gate was made.
  int MostInside() const;

 private:
  const int places_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  int inside_ = 0;
  int mostInside_ = 0;
};

// Takes a place for one scope; Entered() is false when the stop flag kept it out.
class GatePass {
 public:
  GatePass(CountingGate& gate, const std::atomic<bool>* stop) : gate_(gate), entered_(gate.Enter(stop)) {}
  ~GatePass() {
    if (entered_) gate_.Leave();
  }
  GatePass(const GatePass&) = delete;
  GatePass& operator=(const GatePass&) = delete;
  bool Entered() const { return entered_; }

 private:
  CountingGate& gate_;
  bool entered_;
};

}  // namespace tavrimo
