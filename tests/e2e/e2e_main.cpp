// Test main of the end-to-end tests: a headless QApplication set up as the program sets up its own (offscreen, data
// folders of its own, the pending-event hooks), around GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/qt_pending_events.h"
#include "gui/gui_test_support.h"
#include "e2e_app.h"

int main(int argc, char** argv) {
  tavrimo::testing::PrepareHeadlessQt();
  QApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  tavrimo::InstallQtPendingEventHooks();
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  tavrimo::e2e::AppUnderTest::Destroy();
  return result;
}
