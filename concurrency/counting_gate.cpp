// The counting gate.
#include "concurrency/counting_gate.h"

#include <algorithm>

namespace tavrimo {

CountingGate::CountingGate(int places) : places_(std::max(places, 1)) {}

bool CountingGate::Enter(const std::atomic<bool>* stop) {
  std::unique_lock lock(mutex_);
  const auto stopped = [stop] { return stop != nullptr && stop->load(); };
  freed_.wait(lock, [&] { return stopped() || inside_ < places_; });
  if (stopped()) return false;
  ++inside_;
  mostInside_ = std::max(mostInside_, inside_);
  return true;
}

void CountingGate::Leave() {
  {
    std::lock_guard lock(mutex_);
    if (inside_ > 0) --inside_;
  }
  freed_.notify_one();
}

void CountingGate::Wake() {
  // Taken and released so that a waiter between its check and its sleep cannot miss the wake-up.
  { std::lock_guard lock(mutex_); }
  freed_.notify_all();
}

int CountingGate::Inside() const {
  std::lock_guard lock(mutex_);
  return inside_;
}

int CountingGate::MostInside() const {
  std::lock_guard lock(mutex_);
  return mostInside_;
}

}  // namespace tavrimo
