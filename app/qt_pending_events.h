// The Qt forms of the hooks that keep a waiting thread's window events flowing.
#pragma once

namespace tavrimo {

// Installs both hooks of platform/kernel/pending_events.h. On the GUI thread, processing pending events is
// QCoreApplication::processEvents() and a wait runs an event loop that a timer ends at the deadline; on any other
// thread there are no window events: processing does nothing and a wait sleeps. Call once at start, before any other
// thread exists.
void InstallQtPendingEventHooks();

}  // namespace tavrimo
