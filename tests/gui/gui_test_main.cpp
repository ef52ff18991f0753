// Test main for the Qt tests: a headless QApplication (offscreen, with data and settings folders of its own) around
// GoogleTest, with the program's pending-event hooks installed.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/qt_pending_events.h"
#include "gui_test_support.h"

int main(int argc, char** argv) {
  tavrimo::testing::PrepareHeadlessQt();
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  tavrimo::InstallQtPendingEventHooks();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
