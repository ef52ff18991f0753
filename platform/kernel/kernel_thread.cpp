// Detached POSIX threads with a stack reservation and a finish signal.
#include "platform/kernel/kernel_thread.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

namespace tavrimo {
namespace {

std::mutex g_injectionMutex;
int g_startsToSkip = 0;
int g_startsToFail = 0;
std::atomic<bool> g_injecting{false};  // keeps the normal path free of the mutex

bool ConsumeInjectedFailure() {
  if (!g_injecting.load()) return false;
  std::lock_guard<std::mutex> lock(g_injectionMutex);
  if (g_startsToSkip > 0) {
    --g_startsToSkip;
    return false;
  }
  if (g_startsToFail == 0) return false;
  if (--g_startsToFail == 0) g_injecting.store(false);
  return true;
}

}  // namespace

// What the new thread receives: its body and its own reference to the handle it signals when the body returns.
struct ThreadStart {
  std::function<void()> body;
  std::shared_ptr<KernelThread> thread;

  static void* Run(void* raw) {
    ThreadStart* start = static_cast<ThreadStart*>(raw);
    start->body();
    start->body = nullptr;  // whatever the body held is released before the finish is signalled
    start->thread->finished_.Set();
    delete start;
    return nullptr;
  }
};

std::size_t ThreadStackMinimum() {
  const long minimum = sysconf(_SC_THREAD_STACK_MIN);
  return minimum > 0 ? static_cast<std::size_t>(minimum) : static_cast<std::size_t>(PTHREAD_STACK_MIN);
}

std::shared_ptr<KernelThread> StartThread(std::function<void()>&& body, std::size_t stackReservation) {
  if (ConsumeInjectedFailure()) return nullptr;
  ThreadStart* start = new (std::nothrow) ThreadStart;
  if (!start) return nullptr;
  try {
    start->thread = std::make_shared<KernelThread>();
  } catch (const std::bad_alloc&) {
    delete start;
    return nullptr;
  }
  start->body = std::move(body);

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    delete start;
    return nullptr;
  }
  bool ready = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
  if (ready && stackReservation != 0) {
    ready = pthread_attr_setstacksize(&attributes, std::max(stackReservation, ThreadStackMinimum())) == 0;
  }
  std::shared_ptr<KernelThread> thread = start->thread;
  pthread_t id;
  if (!ready || pthread_create(&id, &attributes, &ThreadStart::Run, start) != 0) {
    delete start;
    thread.reset();
  }
  pthread_attr_destroy(&attributes);
  return thread;
}

void FailThreadStartsForTesting(int count, int skip) {
  std::lock_guard<std::mutex> lock(g_injectionMutex);
  g_startsToFail = count > 0 ? count : 0;
  g_startsToSkip = count > 0 && skip > 0 ? skip : 0;
  g_injecting.store(g_startsToFail > 0);
}

}  // namespace tavrimo
