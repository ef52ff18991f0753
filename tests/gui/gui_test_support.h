// Helpers of the Qt tests: waiting with the GUI thread's events flowing, finding the modal window of the moment.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

namespace tavrimo::testing {

// Sets the process up as the Qt tests run it: offscreen (the same setting the test registration passes, for runs of
// a binary by hand), with per-user data and settings folders of its own that go with the process, so that no test
// reads or writes the user's (the browser's profile among them). Call before the QApplication exists.
inline void PrepareHeadlessQt() {
  // A test that runs on a real X server (under xvfb-run) asks for it by name; every other one is offscreen.
  if (qgetenv("QT_QPA_PLATFORM") != "xcb") qputenv("QT_QPA_PLATFORM", "offscreen");
  static QTemporaryDir home;
  qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
}

// Processes the GUI thread's events until done() is true or limit has passed; returns done().
inline bool ProcessEventsUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  QElapsedTimer timer;
  timer.start();
  // Sleeps until an event comes rather than spinning a core; the tick wakes it for conditions other threads change.
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.start(5);
  while (!done()) {
    if (timer.elapsed() >= limit.count()) return done();
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// The first visible top-level widget of type T, or null.
template <typename T>
T* VisibleTopLevel() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* typed = qobject_cast<T*>(widget); typed != nullptr && typed->isVisible()) return typed;
  }
  return nullptr;
}

}  // namespace tavrimo::testing
