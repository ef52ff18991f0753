// The notification call on the session bus.
#include "app/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <cstdio>
#include <memory>

namespace tavrimo {
namespace {

// How long the notification stays, as the service's expire_timeout.
constexpr int kShownMs = 10000;

void Later(std::function<void()> routine) {
  if (routine) QTimer::singleShot(0, [routine = std::move(routine)] { routine(); });
}

}  // namespace

void NotifyDesktop(const QString& title, const QString& text, std::function<void()> fallback) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    Later(std::move(fallback));
    return;
  }
  QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromLatin1(kNotificationService), QString::fromLatin1(kNotificationPath),
                                     QString::fromLatin1(kNotificationService), QStringLiteral("Notify"));
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout) -> id
  call << QString::fromLatin1(kNotificationAppName) << 0u << QStringLiteral("tavrimo") << title << text
       << QStringList() << QVariantMap() << kShownMs;
  // The bus starts no service for this call: a desktop without one answers at once, and the balloon shows instead.
  call.setAutoStartService(false);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), nullptr);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [fallback = std::move(fallback)](QDBusPendingCallWatcher* finished) mutable {
                     const QDBusPendingReply<unsigned int> reply = *finished;
                     if (reply.isError()) {
                       std::fprintf(stderr, "tavrimo: the desktop notification was not shown: %s\n",
                                    reply.error().message().toLocal8Bit().constData());
                       Later(std::move(fallback));
                     }
                     finished->deleteLater();
                   });
}

}  // namespace tavrimo
