// Helpers shared by the concurrency tests: waiting for a condition, and measuring thread stacks.
#pragma once

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/kernel/kernel_thread.h"

namespace tavrimo {

// Polls until the condition holds; false after the patience (generous: the tests also run under the thread
// sanitizer on a busy machine).
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::steady_clock::duration patience = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline std::int64_t MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The stack size of the calling thread.
inline std::size_t CurrentStackSize() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

// The stack a plain POSIX thread gets when it asks for `bytes` (raised to the minimum; 0: the default). Sanitizer
// runtimes raise small stacks further, so threads are compared with what the platform itself hands out.
inline std::size_t StackOfPlainThread(std::size_t bytes) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return 0;
  if (bytes != 0) pthread_attr_setstacksize(&attributes, std::max(bytes, ThreadStackMinimum()));
  std::size_t size = 0;
  pthread_t thread;
  const auto measure = [](void* out) -> void* {
    *static_cast<std::size_t*>(out) = CurrentStackSize();
    return nullptr;
  };
  if (pthread_create(&thread, &attributes, measure, &size) == 0) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return size;
}

}  // namespace tavrimo
