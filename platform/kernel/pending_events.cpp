// Default (GUI-less) forms of the event-processing hooks and the switch to the application's forms.
#include "platform/kernel/pending_events.h"

#include <atomic>
#include <thread>

namespace tavrimo {
namespace {

void NoPendingEvents() {}
void SleepUntil(std::chrono::steady_clock::time_point deadline) { std::this_thread::sleep_until(deadline); }

std::atomic<PendingEventsHook> g_pendingEvents{&NoPendingEvents};
std::atomic<WaitWithEventsHook> g_waitWithEvents{&SleepUntil};

}  // namespace

void SetPendingEventsHook(PendingEventsHook hook) { g_pendingEvents.store(hook ? hook : &NoPendingEvents); }
void SetWaitWithEventsHook(WaitWithEventsHook hook) { g_waitWithEvents.store(hook ? hook : &SleepUntil); }
void ProcessPendingEvents() { g_pendingEvents.load()(); }
void WaitWithEventsUntil(std::chrono::steady_clock::time_point deadline) { g_waitWithEvents.load()(deadline); }

}  // namespace tavrimo
