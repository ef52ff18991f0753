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
// The events of the next thread to hold, when a test asked for one.
std::shared_ptr<KernelEvent> g_holdRelease;
std::shared_ptr<KernelEvent> g_holdFinished;

bool ConsumeInjectedFailure() {
  if (!g_injecting.load()) return false;
  std::lock_guard<std::mutex> lock(g_injectionMutex);
  if (g_startsToSkip > 0) {
    --g_startsToSkip;
    return false;
  }
  if (g_startsToFail == 0) return false;
  if (--g_startsToFail == 0) g_injecting.store(g_holdRelease != nullptr);
  return true;
}

// The body, wrapped to wait for the test's release and to report its end when a hold was asked for; false when the
// wrapper cannot be stored.
bool ApplyHold(std::function<void()>& body) {
  if (!g_injecting.load()) return true;
  std::shared_ptr<KernelEvent> release, finished;
  {
    std::lock_guard<std::mutex> lock(g_injectionMutex);
    release = std::move(g_holdRelease);
    finished = std::move(g_holdFinished);
    g_injecting.store(g_startsToFail > 0);
  }
  if (!release || !finished) return true;
  try {
    body = [inner = std::move(body), release, finished] {
      release->Wait(kInfinite);
      inner();
      finished->Set();
    };
  } catch (const std::bad_alloc&) {
    return false;
  }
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
  if (ConsumeInjectedFailure() || !ApplyHold(body)) return nullptr;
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
  g_injecting.store(g_startsToFail > 0 || g_holdRelease);
}

void HoldNextThreadForTesting(std::shared_ptr<KernelEvent> release, std::shared_ptr<KernelEvent> finished) {
  std::lock_guard<std::mutex> lock(g_injectionMutex);
  g_holdRelease = std::move(release);
  g_holdFinished = std::move(finished);
  g_injecting.store(g_startsToFail > 0 || g_holdRelease);
}

}  // namespace tavrimo
