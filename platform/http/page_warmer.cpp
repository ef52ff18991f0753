// Warming the pages of a large receive buffer ahead of its writer.
#include "platform/http/page_warmer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace tavrimo {
namespace {

std::uintptr_t PageBytes() {
  long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::uintptr_t>(size) : 4096;
}

}  // namespace

void PageWarmer::Start(std::uint8_t* begin, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  if (thread_.joinable() || size < kMinimumBytes) return;
  std::uintptr_t page = PageBytes();
  std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
  std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(begin) + size) & ~(page - 1);
  if (end <= first) return;
  begin_ = first;
  size_ = end - first;
  announced_ = 0;
  written_ = 0;
  stop_ = false;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // Without a helper the writer faults the pages in itself.
  }
#else
  (void)begin;
  (void)size;
#endif
}

void PageWarmer::Advance(std::size_t written) {
  if (!thread_.joinable() || written < announced_ + kStepBytes) return;
  announced_ = written;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    written_ = written;
  }
  wake_.notify_one();
}

void PageWarmer::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void PageWarmer::Run() {
#ifdef MADV_POPULATE_WRITE
  std::size_t warmed = 0;
  while (warmed < size_) {
    std::size_t limit = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || warmed < std::min(size_, written_ + kLeadBytes); });
      if (stop_) return;
      limit = std::min(size_, written_ + kLeadBytes);
      // Fallen behind: the writer has faulted those pages in itself; go on ahead of it.
      if (warmed < written_) warmed = std::min(size_, (written_ + kStepBytes - 1) / kStepBytes * kStepBytes);
    }
    while (warmed < limit) {
      std::size_t step = std::min(kStepBytes, limit - warmed);
      // Faults the pages in as a write would, without touching their contents; a kernel without this advice
      // refuses it, and the writer then faults them in itself.
      if (::madvise(reinterpret_cast<void*>(begin_ + warmed), step, MADV_POPULATE_WRITE) != 0) return;
      warmed += step;
    }
  }
#endif
}

}  // namespace tavrimo
