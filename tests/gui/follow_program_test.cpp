// The program's following as the start sequence binds it (without a browser): the follow list read off the GUI
// thread into "关注列表" and removed from there, the schedule that syncs only when due, the one sync a later copy's
// --sync reaches, and the close button that ends the program when no tray is there.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QSignalSpy>
#include <QTableView>
#include <ctime>

#include "app/core_bindings.h"
#include "app/follow_program.h"
#include "app/globals.h"
#include "app/program_settings.h"
#include "app/qt_program.h"
#include "app/remote_sync.h"
#include "app/settings_store.h"
#include "gui_test_support.h"
#include "runtime/video_list_store.h"
#include "settings/schedule_settings.h"
#include "ui/follow_table_model.h"
#include "ui/follow_window.h"
#include "ui/main_window.h"

namespace tavrimo {
namespace {

using testing::ProcessEventsUntil;

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

class CountingWatcher : public SyncObserver {
 public:
  void SyncEnded(const SyncTotals& totals) override {
    ++ended;
    last = totals;
  }
  int ended = 0;
  SyncTotals last;
};

// One program for the process: the core bindings keep the parts they were first given.
class FollowProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ProgramSettings().clear();
    // Due in 50 minutes: binding must not sync at once.
    ProgramKeyValues kept;
    WriteScheduleSettings({true, 1, true}, kept);
    WriteLastAutoSync(Now() - 600, kept);
    CreateGlobals();
    store = new VideoListStore();
    program = new QtProgram(*store);
    window = new MainWindow(*store);
    program->AttachMainWindow(window);
    BindCoreHandlers(*window, *program);
    BindFollowHandlers(*window, *program);
  }
  void SetUp() override {
    ASSERT_NE(ProgramFollowing(), nullptr);
    ASSERT_NE(ProgramFollowing()->Follows(), nullptr) << "the follow list did not open";
  }
  FollowProgram& Following() { return *ProgramFollowing(); }

  static inline VideoListStore* store = nullptr;
  static inline QtProgram* program = nullptr;
  static inline MainWindow* window = nullptr;
};

TEST_F(FollowProgramTest, TheScheduleSyncsOnlyWhenDueAndKeepsWhenItDid) {
  ProgramKeyValues kept;
  const std::int64_t notDue = ReadLastAutoSync(kept);
  ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(ReadLastAutoSync(kept), notDue) << "synced before it was due";

  // Two hours since the last, one between syncs: due, so it syncs (nothing is followed: it ends at once) and keeps
  // the time, from which the next one waits the hour.
  WriteLastAutoSync(Now() - 7200, kept);
  const std::int64_t before = Now();
  Following().ArmSchedule();
  ASSERT_TRUE(ProcessEventsUntil([&] { return ReadLastAutoSync(kept) >= before; }, std::chrono::seconds(10)));
  ASSERT_TRUE(ProcessEventsUntil([&] { return !Following().Syncing(); }, std::chrono::seconds(10)));
  const std::int64_t synced = ReadLastAutoSync(kept);
  ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(ReadLastAutoSync(kept), synced) << "synced again at once";

  // Off: nothing more, whatever the last time says.
  WriteScheduleSettings({false, 1, false}, kept);
  const std::int64_t stale = Now() - 7200;
  WriteLastAutoSync(stale, kept);
  Following().ArmSchedule();
  ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(ReadLastAutoSync(kept), stale) << "synced with the schedule off";
}

TEST_F(FollowProgramTest, TheFollowWindowShowsTheListReadOffTheGuiThreadAndRemovesFromIt) {
  FollowList& follows = *Following().Follows();
  for (const char* id : {"MS4wLjABAAAAb25l", "MS4wLjABAAAAdHdv"}) {
    ASSERT_TRUE(follows.Follow({SourceKind::kHomepage, id}, std::string("http://127.0.0.1:1/user/") + id,
                               std::string("作者") + id, {}, Now())
                    .Ok());
  }
  ASSERT_TRUE(follows.Follow({SourceKind::kMix, "7290000000000000042"}, "http://127.0.0.1:1/collection/42", "合集",
                             {FirstSyncKind::kLastDays, 5}, Now())
                  .Ok());
  window->onFollowListChosen();
  FollowWindow* shown = Following().FollowWindowOf();
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(ProcessEventsUntil([&] { return shown->Model()->rowCount() == 3; }, std::chrono::seconds(10)));
  EXPECT_EQ(shown->Model()->SourceAt(2)->name, "合集");
  EXPECT_EQ(shown->StatusLabel()->text().toStdString(), "共 3 个来源");

  shown->Table()->selectRow(0);
  shown->RemoveButton()->click();
  ASSERT_TRUE(ProcessEventsUntil([&] { return shown->Model()->rowCount() == 2; }, std::chrono::seconds(10)));
  ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(200));  // any read still on its way
  EXPECT_EQ(shown->StatusLabel()->text().toStdString(), "已取消关注 1 个来源") << "the list's read kept what was said";
  const Result<std::vector<FollowedSource>> left = follows.All();
  ASSERT_TRUE(left.Ok());
  ASSERT_EQ(left.Value().size(), 2u);
  EXPECT_EQ(left.Value()[0].source.id, "MS4wLjABAAAAdHdv");
  for (const FollowedSource& source : left.Value()) ASSERT_TRUE(follows.Unfollow(source.id).Ok());
  shown->close();
}

// A later copy's --sync reaches the following's sync: its watcher hears the end, as the window does.
TEST_F(FollowProgramTest, TheProgramSyncIsTheFollowingsOwn) {
  window->onFollowListChosen();
  ASSERT_NE(Following().FollowWindowOf(), nullptr);
  CountingWatcher watcher;
  ASSERT_TRUE(StartProgramSync(&watcher));
  EXPECT_TRUE(Following().Syncing());
  EXPECT_FALSE(Following().StartSync()) << "two syncs at once";
  ASSERT_TRUE(ProcessEventsUntil([&] { return watcher.ended == 1; }, std::chrono::seconds(10)));
  EXPECT_EQ(watcher.last.sources, 0);
  EXPECT_FALSE(Following().Syncing());
  EXPECT_EQ(Following().FollowWindowOf()->StatusLabel()->text().toStdString(), SyncSummaryText(watcher.last));
  Following().FollowWindowOf()->close();
}

// Offscreen there is no tray: even with the setting on, closing the window ends the program.
TEST_F(FollowProgramTest, WithoutATrayTheCloseButtonStillEnds) {
  ProgramKeyValues kept;
  WriteScheduleSettings({false, 1, true}, kept);
  Following().ArmSchedule();
  EXPECT_EQ(Following().Tray() != nullptr, QSystemTrayIcon::isSystemTrayAvailable());
  QSignalSpy closed(window, &MainWindow::Closed);
  window->show();
  window->close();
  EXPECT_EQ(closed.count(), 1);
}

}  // namespace
}  // namespace tavrimo
