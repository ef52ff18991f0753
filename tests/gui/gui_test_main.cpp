// Test main for the Qt tests: a headless QApplication (offscreen, Qt WebEngine without sandbox or GPU) around
// GoogleTest, with the program's pending-event hooks installed.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/qt_pending_events.h"

int main(int argc, char** argv) {
  // The same settings the test registration passes, for runs of the binary by hand.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").isEmpty()) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking");
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  tavrimo::InstallQtPendingEventHooks();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
