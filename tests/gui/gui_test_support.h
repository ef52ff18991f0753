// Helpers of the Qt tests: waiting with the GUI thread's events flowing, finding the modal window of the moment.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <chrono>
#include <functional>

namespace tavrimo::testing {

// Sets the process up as the Qt tests run it: offscreen, Qt WebEngine without sandbox or GPU (the same settings the
// test registration passes, for runs of a binary by hand) and shared OpenGL contexts. Call before the
// QApplication exists.
inline void PrepareHeadlessQt() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").isEmpty()) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking");
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// Processes the GUI thread's events until done() is true or limit has passed; returns done().
inline bool ProcessEventsUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() >= limit.count()) return done();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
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
