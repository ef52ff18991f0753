// The two hooks through which waiting code keeps the calling thread's window events flowing. The GUI application
// installs them once at start; until then processing is a no-op and waiting is a plain sleep, so the core has no
// GUI dependency.
#pragma once

#include <chrono>

namespace tavrimo {

using PendingEventsHook = void (*)();
using WaitWithEventsHook = void (*)(std::chrono::steady_clock::time_point deadline);

// Installs the hooks; a null hook restores the default. Call before any other thread uses them.
void SetPendingEventsHook(PendingEventsHook hook);
void SetWaitWithEventsHook(WaitWithEventsHook hook);

// Processes the calling thread's pending window events and returns at once.
void ProcessPendingEvents();

// Sleeps until deadline, processing the calling thread's window events as they arrive; never polls.
void WaitWithEventsUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace tavrimo
