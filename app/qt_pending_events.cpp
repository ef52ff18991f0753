// Qt pending-event hooks.
#include "app/qt_pending_events.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <thread>

#include "platform/kernel/pending_events.h"

namespace tavrimo {
namespace {

// Keeps Qt events flowing while the GUI thread waits, and turns the same wait into a plain sleep
// elsewhere. Both hooks ask OnGuiThread first; it is also false while no application object
// exists, so nothing then touches Qt's event loop.
bool OnGuiThread() {
  QCoreApplication* application = QCoreApplication::instance();
  return application != nullptr && QThread::currentThread() == application->thread();
}

void ProcessQtEvents() {
  if (OnGuiThread()) QCoreApplication::processEvents();
}

void WaitWithQtEvents(std::chrono::steady_clock::time_point deadline) {
  if (!OnGuiThread()) {
    std::this_thread::sleep_until(deadline);
    return;
  }
  // Rounded up so that a fraction of a millisecond still counts: 0.4 ms left becomes a 1 ms timer,
  // where truncation would give 0.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) {
    QCoreApplication::processEvents();
    return;
  }
  QEventLoop loop;
  QTimer::singleShot(left, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

void InstallQtPendingEventHooks() {
  SetPendingEventsHook(&ProcessQtEvents);
  SetWaitWithEventsHook(&WaitWithQtEvents);
}

}  // namespace tavrimo
