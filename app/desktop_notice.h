// The desktop's notification after a sync: through the notification service on the session bus, or, on a desktop
// without one, whatever the caller falls back to (the tray's balloon).
#pragma once

#include <QString>
#include <functional>

namespace tavrimo {

inline constexpr char kNotificationService[] = "org.freedesktop.Notifications";
inline constexpr char kNotificationPath[] = "/org/freedesktop/Notifications";
inline constexpr char kNotificationAppName[] = "Tavrimo";

// GUI thread; returns at once. Sends title and text as a notification (Notify) to the session bus's notification
// service; when there is no bus, no such service, or the service refuses the call, fallback runs instead, later on
// the GUI thread (when given). The program never waits on the bus.
void NotifyDesktop(const QString& title, const QString& text, std::function<void()> fallback);

}  // namespace tavrimo
