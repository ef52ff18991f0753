// A field that holds a kernel-object handle which other threads read while one thread may close it.
#pragma once

#include <atomic>
#include <memory>

namespace tavrimo {

// Reading the slot gives the reader its own reference, so an object stays alive while anyone still uses it even
// after the slot has been emptied ("the handle closed"); a reader that comes later finds nothing.
template <typename Object>
class HandleSlot {
 public:
  std::shared_ptr<Object> Load() const { return slot_.load(std::memory_order_acquire); }
  void Store(std::shared_ptr<Object> object) { slot_.store(std::move(object), std::memory_order_release); }
  // Takes the handle out, leaving the slot empty.
  std::shared_ptr<Object> Take() { return slot_.exchange(nullptr, std::memory_order_acq_rel); }

 private:
  std::atomic<std::shared_ptr<Object>> slot_;
};

}  // namespace tavrimo
