// Faults in the pages of a large, freshly reserved receive buffer on a helper thread, a bounded distance ahead of
// the thread that writes into it, so the writer does not stop at every new page. Taking fresh memory is costly on
// virtual machines that hand freed memory back to their host; the warming runs on another core while the transfer
// waits for the network.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tavrimo {

class PageWarmer {
 public:
  static constexpr std::size_t kMinimumBytes = std::size_t{8} << 20;  // smaller buffers are not worth a thread
  static constexpr std::size_t kLeadBytes = std::size_t{64} << 20;    // never warm further ahead than this
  static constexpr std::size_t kStepBytes = std::size_t{4} << 20;

  PageWarmer() = default;
  ~PageWarmer() { Stop(); }
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;

  // Starts warming the size bytes at begin. Does nothing for a small buffer, when already running, or when no
  // thread can be started. The memory must stay mapped until Stop returns; its contents are never changed.
  void Start(std::uint8_t* begin, std::size_t size);
  // The writer has filled the first written bytes; lets the warming move on.
  void Advance(std::size_t written);
  // Ends the warming and waits for the helper thread. Safe to call at any time, also when not running.
  void Stop();

 private:
  void Run();

  std::uintptr_t begin_ = 0;  // first whole page of the buffer
  std::size_t size_ = 0;      // whole pages from begin_
  std::size_t announced_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::size_t written_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace tavrimo
