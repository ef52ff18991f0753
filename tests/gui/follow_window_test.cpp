// Following in the window: the follow table's cells and sorts, the window's actions, the first-sync dialog, the
// settings group and keeping the program in the tray on close; and the window with 1,000 sources (times printed).
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "app/program_settings.h"
#include "app/settings_store.h"
#include "gui_test_support.h"
#include "runtime/video_list_store.h"
#include "settings/schedule_settings.h"
#include "ui/first_sync_dialog.h"
#include "ui/follow_settings_group.h"
#include "ui/follow_table_model.h"
#include "ui/follow_window.h"
#include "ui/main_window.h"
#include "ui/settings_window.h"
#include "ui/video_list_model.h"
#include "ui/window_loading.h"

namespace tavrimo {
namespace {

using testing::ProcessEventsUntil;
using testing::VisibleTopLevel;

// The key and the link are both derived from the id, so a test can tell a row's source by its
// text: id 3 gives "sec3" in each. Every source made here is a homepage.
FollowedSource Source(std::int64_t id, const Text& name, std::int64_t checkedAt, int found, std::int64_t saved,
                      const Text& state) {
  FollowedSource source;
  source.id = id;
  source.source = {SourceKind::kHomepage, "sec" + std::to_string(id)};
  source.link = "http://127.0.0.1/user/sec" + std::to_string(id);
  source.name = name;
  source.lastCheckedAt = checkedAt;
  source.newPostsFound = found;
  source.postsSaved = saved;
  source.state = state;
  return source;
}

// Reads the display role, the text a view would paint, so the tests check what the user sees and
// not the stored fields.
QString Cell(const FollowTableModel& model, int row, int column) {
  return model.index(row, column).data().toString();
}

// Reads the order from the model itself, top row first. The result of SourceAt is dereferenced
// unchecked, so the loop stays below rowCount.
std::vector<std::int64_t> IdsInRows(const FollowTableModel& model) {
  std::vector<std::int64_t> ids;
  for (int row = 0; row < model.rowCount(); ++row) ids.push_back(model.SourceAt(row)->id);
  return ids;
}

constexpr std::int64_t kChecked = 1767261600;  // some time on 2026-01-01

// The values are picked to tell right sorts from wrong ones: saved counts 9 and 10 differ as text
// and as numbers, sources 2 and 3 tie at 0 new posts, source 2 has no check time and source 4 has
// no name.
std::vector<FollowedSource> FourSources() {
  return {Source(1, "甲", kChecked, 2, 9, kFollowStateNormal), Source(2, "乙", 0, 0, 0, ""),
          Source(3, "丙", kChecked + 60, 0, 10, kFollowStateNeedsLogin),
          Source(4, "", kChecked - 60, 1, 1, "网络错误")};
}

TEST(FollowTableModel, CellsSayWhatEachSourcesLastCheckLeft) {
  FollowTableModel model;
  model.SetSources(FourSources());
  ASSERT_EQ(model.rowCount(), 4);
  ASSERT_EQ(model.columnCount(), 6);
  const char* headers[] = {"名称", "链接", "上次检查", "新作品", "已保存", "状态"};
  for (int column = 0; column < 6; ++column) {
    EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString().toStdString(), headers[column]);
  }
  // The expected text is formatted from the same seconds in the machine's own time zone, so the
  // test doesn't depend on where it runs.
  const QString checked = QDateTime::fromSecsSinceEpoch(kChecked).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  const struct {
    int row;
    std::vector<QString> cells;
  } cases[] = {
      {0, {"甲", "http://127.0.0.1/user/sec1", checked, "2", "9", "正常"}},
      {1, {"乙", "http://127.0.0.1/user/sec2", "从未", "", "0", "未同步"}},  // never checked: no count yet
      {2, {"丙", "http://127.0.0.1/user/sec3", QDateTime::fromSecsSinceEpoch(kChecked + 60)
                                                   .toString(QStringLiteral("yyyy-MM-dd HH:mm")),
           "0", "10", "需要登录"}},
      {3, {"sec4", "http://127.0.0.1/user/sec4", QDateTime::fromSecsSinceEpoch(kChecked - 60)
                                                     .toString(QStringLiteral("yyyy-MM-dd HH:mm")),
           "1", "1", "网络错误"}},  // no name yet: its id; an error shows as it is
  };
  for (const auto& c : cases) {
    for (int column = 0; column < 6; ++column) {
      EXPECT_EQ(Cell(model, c.row, column), c.cells[static_cast<std::size_t>(column)]) << c.row << "," << column;
    }
    // No sort has been asked for yet, so the rows stand in the list's order and row 0 holds id 1.
    EXPECT_EQ(model.index(c.row, 0).data(FollowTableModel::kEntryIdRole).toLongLong(), c.row + 1);
  }
  // A sync under way shows in the state cell and goes when it ends; the kept state comes back.
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  // The first argument is a source id, not a row: id 3 stands in row 2.
  model.SetActivity(3, QStringLiteral("同步中…"));
  EXPECT_EQ(Cell(model, 2, FollowTableModel::kState), QStringLiteral("同步中…"));
  EXPECT_EQ(changed.count(), 1);
  // An empty text ends the activity; the model must still hold the state it covered, since no
  // SetSources call brings it back.
  model.SetActivity(3, {});
  EXPECT_EQ(Cell(model, 2, FollowTableModel::kState), QStringLiteral("需要登录"));
}

// Ties keep the list's order in both directions, so a descending sort is not the ascending one
// reversed. The new counts of ids 1 to 4 are 2, 0, 0, 1: ascending gives 2 3 4 1, and descending
// gives 1 4 2 3, with 2 still before 3.
TEST(FollowTableModel, SortsNumbersAsNumbersAndTimesAsTimesAndKeepsTheListsOrderForTies) {
  FollowTableModel model;
  model.SetSources(FourSources());
  const struct {
    int column;
    Qt::SortOrder order;
    std::vector<std::int64_t> ids;
  } cases[] = {
      {FollowTableModel::kSaved, Qt::AscendingOrder, {2, 4, 1, 3}},       // 0 1 9 10, not "10" before "9"
      {FollowTableModel::kSaved, Qt::DescendingOrder, {3, 1, 4, 2}},
      {FollowTableModel::kLastCheck, Qt::AscendingOrder, {2, 4, 1, 3}},   // never, then by time
      {FollowTableModel::kNewFound, Qt::AscendingOrder, {2, 3, 4, 1}},    // ties (0, 0) in the list's order
      {FollowTableModel::kNewFound, Qt::DescendingOrder, {1, 4, 2, 3}},
      {FollowTableModel::kLink, Qt::DescendingOrder, {4, 3, 2, 1}},
  };
  // The cases run on one model, so each sort starts from the order the one before it left.
  for (const auto& c : cases) {
    model.sort(c.column, c.order);
    EXPECT_EQ(IdsInRows(model), c.ids) << c.column << " " << c.order;
  }
  // New rows come in the sort in force.
  model.sort(FollowTableModel::kSaved, Qt::DescendingOrder);
  // The saved counts are now 9, 0, 10, 1 and 5 for ids 1 to 5. Descending puts id 5 between 9 and
  // 1, in row 2, with no further call to sort.
  std::vector<FollowedSource> more = FourSources();
  more.push_back(Source(5, "戊", kChecked, 0, 5, kFollowStateNormal));
  model.SetSources(more);
  EXPECT_EQ(IdsInRows(model), (std::vector<std::int64_t>{3, 1, 5, 4, 2}));
  EXPECT_EQ(model.RowOf(5), 2);
  // An id that is not in the list gives -1, which callers must check before using it as a row.
  EXPECT_EQ(model.RowOf(99), -1);
}

TEST(FollowWindow, ActionsGetTheSelectedEntriesAndWaitWhileASyncRuns) {
  FollowWindow window;
  EXPECT_EQ(window.windowTitle().toStdString(), "关注列表");
  int shown = 0;
  window.onShown = [&] { ++shown; };
  window.show();
  // Checked with no events processed in between, so the callback has to run inside show() itself.
  EXPECT_EQ(shown, 1);
  // Nothing followed yet: nothing to sync or remove.
  EXPECT_FALSE(window.SyncAllButton()->isEnabled());
  EXPECT_FALSE(window.SyncButton()->isEnabled());
  EXPECT_FALSE(window.RemoveButton()->isEnabled());
  EXPECT_FALSE(window.StopButton()->isEnabled());

  // Filling the model is enough to enable the sync of all; the window is told nothing else. The
  // button for single entries still waits for a selection.
  window.Model()->SetSources(FourSources());
  EXPECT_TRUE(window.SyncAllButton()->isEnabled());
  EXPECT_FALSE(window.SyncButton()->isEnabled());
  std::vector<std::int64_t> synced, removed;
  int syncAll = 0, stop = 0;
  window.onSyncChosen = [&](const std::vector<std::int64_t>& ids) { synced = ids; };
  window.onRemoveChosen = [&](const std::vector<std::int64_t>& ids) { removed = ids; };
  window.onSyncAllChosen = [&] { ++syncAll; };
  window.onStopChosen = [&] { ++stop; };

  // The ids follow the rows through a sort: select by id, sort, and the same entries are chosen.
  window.Table()->selectRow(0);  // id 1
  // Select without Clear adds the row to the one already chosen, where a second selectRow would
  // replace it.
  window.Table()->selectionModel()->select(window.Model()->index(2, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);  // id 3
  // The ids are handed on in the order of the rows now shown, not in the order they were selected:
  // 3 is in row 0 and 1 in row 1, hence 3, 1 below.
  window.Table()->sortByColumn(FollowTableModel::kSaved, Qt::DescendingOrder);  // 3 1 4 2
  ASSERT_TRUE(window.SyncButton()->isEnabled());
  window.SyncButton()->click();
  EXPECT_EQ(synced, (std::vector<std::int64_t>{3, 1}));
  window.RemoveButton()->click();
  EXPECT_EQ(removed, (std::vector<std::int64_t>{3, 1}));

  // The context menu offers the same, queued like the main window's.
  synced.clear();
  // The items are found by their text. The selection made above still stands, so the item for
  // single entries has ids to pass on.
  for (QAction* item : window.ContextMenu()->actions()) {
    if (item->text() == QStringLiteral("立即同步") || item->text() == QStringLiteral("全部同步")) item->trigger();
  }
  // The handlers run from the event loop, so the test has to wait for them. Having cleared synced
  // first, a filled list can only come from the menu; the count of 1 is the menu's too, as the
  // button for all was not clicked.
  ASSERT_TRUE(ProcessEventsUntil([&] { return !synced.empty() && syncAll == 1; }, std::chrono::seconds(5)));

  // A running sync swaps the buttons: both sync buttons go off and stop comes on. Removing stays
  // possible, so a handler of onRemoveChosen must expect calls during a sync.
  window.SetSyncRunning(true);
  EXPECT_FALSE(window.SyncButton()->isEnabled());
  EXPECT_FALSE(window.SyncAllButton()->isEnabled());
  EXPECT_TRUE(window.StopButton()->isEnabled());
  EXPECT_TRUE(window.RemoveButton()->isEnabled());
  window.StopButton()->click();
  EXPECT_EQ(stop, 1);
  window.SetSyncRunning(false);
  EXPECT_TRUE(window.SyncAllButton()->isEnabled());
  EXPECT_FALSE(window.StopButton()->isEnabled());
}

// The window stays responsive with 1,000 sources: the rows arrive whole, scrolling paints only what shows and a sort
// orders keys once per row. Bounds far above what a working build takes catch per-row widgets or a quadratic sort.
TEST(FollowWindow, AThousandSourcesOpenScrollAndSortQuickly) {
  // The factors scatter the keys so that no column arrives sorted. 7919 shares no factor with
  // 1000, so the names are 1,000 different numbers. The saved counts run through all of 0 to 996,
  // since 997 is prime, and the last three rows repeat earlier ones.
  std::vector<FollowedSource> sources;
  for (int i = 0; i < 1000; ++i) {
    sources.push_back(Source(i + 1, "作者" + std::to_string((i * 7919) % 1000), kChecked - (i * 37) % 5000,
                             i % 13, (i * 31) % 997, i % 50 == 0 ? kFollowStateNeedsCheck : kFollowStateNormal));
  }
  // Started before the window is built, so the opening time covers construction, showing, filling
  // the model and the first round of events.
  QElapsedTimer clock;
  clock.start();
  FollowWindow window;
  window.show();
  window.Model()->SetSources(sources);
  ASSERT_TRUE(ProcessEventsUntil([&] { return window.isVisible(); }, std::chrono::seconds(5)));
  // The wait above tests its condition first and returns without processing events if the window
  // is already visible, so this call is what lets the pending layout and paint events run inside
  // the measured time.
  QCoreApplication::processEvents();
  // restart returns the time so far and begins the next measurement at once, so the two do not
  // overlap.
  const qint64 openMs = clock.restart();

  QScrollBar* bar = window.Table()->verticalScrollBar();
  // With nothing to scroll the loop below would measure nothing and its time bound would pass
  // without meaning.
  ASSERT_GT(bar->maximum(), 0);
  for (int step = 0; step <= 20; ++step) {
    // Multiplying before dividing keeps the steps even and ends exactly at the maximum. With a
    // maximum of 970, step 20 gives 970; dividing first would give 48 * 20 = 960.
    bar->setValue(bar->maximum() * step / 20);
    // repaint paints at once. update would merge the steps into a later paint that the clock
    // doesn't see.
    window.Table()->viewport()->repaint();
  }
  EXPECT_EQ(bar->value(), bar->maximum());
  const qint64 scrollMs = clock.restart();

  std::vector<qint64> sortMs;
  for (int column = 0; column < FollowTableModel::kColumns; ++column) {
    clock.restart();
    window.Table()->sortByColumn(column, column % 2 == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    window.Table()->viewport()->repaint();
    sortMs.push_back(clock.elapsed());
  }
  // The saved column descending puts the largest count first.
  window.Table()->sortByColumn(FollowTableModel::kSaved, Qt::DescendingOrder);
  // 996 is the largest remainder of 997 and occurs once; 0 occurs twice, in the first source and
  // the 998th, so the last row is 0 whichever of them stands there.
  EXPECT_EQ(window.Model()->SourceAt(0)->postsSaved, 996);
  EXPECT_EQ(window.Model()->SourceAt(999)->postsSaved, 0);
  // findChildren searches the whole tree below the window, so a button placed in a row would raise
  // the count above four.
  EXPECT_TRUE(window.findChildren<QPushButton*>().size() == 4) << "no widgets per row";

  qint64 slowestSort = 0;
  QString sorts;
  for (const qint64 ms : sortMs) {
    slowestSort = std::max(slowestSort, ms);
    sorts += QStringLiteral("%1 ").arg(ms);
  }
  // The byte array from toUtf8 is a temporary that lives until the end of this statement, long
  // enough for printf to read its pointer.
  std::printf("follow window, 1000 sources: open %lld ms, scroll top to bottom in 21 steps %lld ms, "
              "sort per column %sms\n",
              static_cast<long long>(openMs), static_cast<long long>(scrollMs), sorts.toUtf8().constData());
  EXPECT_LT(openMs, 2000);
  EXPECT_LT(scrollMs, 2000);
  EXPECT_LT(slowestSort, 500);
}

TEST(FirstSyncDialog, EverythingIsTheDefaultAndEachChoiceReadsBack) {
  FirstSyncDialog dialog(QStringLiteral("作者甲"));
  EXPECT_EQ(dialog.windowTitle().toStdString(), "关注");
  EXPECT_TRUE(dialog.SourceLabel()->text().contains(QStringLiteral("作者甲")));
  EXPECT_TRUE(dialog.EverythingButton()->isChecked());
  EXPECT_FALSE(dialog.DaysBox()->isEnabled());
  // The day count reads as 0 for the kinds that don't use it, so two such choices compare equal
  // whatever the box holds.
  EXPECT_EQ(dialog.Choice(), (FirstSyncChoice{FirstSyncKind::kEverything, 0}));
  dialog.FromNowButton()->setChecked(true);
  EXPECT_EQ(dialog.Choice(), (FirstSyncChoice{FirstSyncKind::kFromNow, 0}));
  dialog.LastDaysButton()->setChecked(true);
  EXPECT_TRUE(dialog.DaysBox()->isEnabled());
  EXPECT_EQ(dialog.Choice(), (FirstSyncChoice{FirstSyncKind::kLastDays, 30}));
  dialog.DaysBox()->setValue(7);
  EXPECT_EQ(dialog.Choice(), (FirstSyncChoice{FirstSyncKind::kLastDays, 7}));
  dialog.DaysBox()->setValue(0);  // below the range: a last-days choice is never of 0 days
  // The spin box clamps a value below its range to the minimum, here 1.
  EXPECT_EQ(dialog.Choice(), (FirstSyncChoice{FirstSyncKind::kLastDays, 1}));
  dialog.EverythingButton()->setChecked(true);
  EXPECT_FALSE(dialog.DaysBox()->isEnabled());
  EXPECT_EQ(dialog.Choice(), (FirstSyncChoice{FirstSyncKind::kEverything, 0}));
}

// The modal ask: "确定" gives the choice shown, "取消" nothing.
TEST(FirstSyncDialog, TheAskGivesTheChoiceOnOkAndNothingOnCancel) {
  for (const bool ok : {true, false}) {
    // The ask blocks in an event loop of its own, so the test can act on the dialog only from a
    // timer that fires inside that loop. Each round has its own timer, which stops when it goes
    // out of scope.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      FirstSyncDialog* dialog = VisibleTopLevel<FirstSyncDialog>();
      if (dialog == nullptr) return;
      // The dialog is filled in the same way in both rounds, so the cancelled one shows that a
      // choice already made is dropped.
      dialog->LastDaysButton()->setChecked(true);
      dialog->DaysBox()->setValue(3);
      (ok ? dialog->OkButton() : dialog->CancelButton())->click();
    });
    driver.start(10);
    const std::optional<FirstSyncChoice> choice = AskFirstSyncChoice(nullptr, QStringLiteral("合集乙"));
    if (ok) {
      ASSERT_TRUE(choice.has_value());
      EXPECT_EQ(*choice, (FirstSyncChoice{FirstSyncKind::kLastDays, 3}));
    } else {
      EXPECT_FALSE(choice.has_value());
    }
  }
}

class FollowSettingsTest : public ::testing::Test {
 protected:
  // Clearing before each test keeps values written by an earlier one from passing as defaults.
  void SetUp() override { ProgramSettings().clear(); }
};

// The group in "设置": the defaults shown, and what the window is closed with kept under the settings' keys.
TEST_F(FollowSettingsTest, TheGroupShowsTheDefaultsAndKeepsWhatIsChosen) {
  ProgramKeyValues kept;
  QTimer driver;
  // The timer goes on firing while the window is up. Without this flag a second tick could record
  // the values the first one had just set and take them for defaults.
  bool driven = false;
  // Each starting value is the opposite of, or outside, what is expected below, so a field that
  // was not filled in fails its check.
  struct {
    bool redownload = true, autoSync = true, tray = true, hoursEnabled = true;
    int pause = -1, hours = -1;
  } shown;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    SettingsWindow* window = VisibleTopLevel<SettingsWindow>();
    if (window == nullptr || driven) return;
    driven = true;
    FollowSettingsGroup* group = window->FollowGroup();
    // The values are read before anything is changed, and are checked only after the window has
    // closed.
    shown = {group->RedownloadBox()->isChecked(), group->AutoSyncBox()->isChecked(),
             group->CloseToTrayBox()->isChecked(), group->AutoSyncHoursBox()->isEnabled(),
             group->PauseBox()->value(), group->AutoSyncHoursBox()->value()};
    EXPECT_EQ(group->RedownloadBox()->text().toStdString(), "同步时重新下载被删除的作品");
    EXPECT_EQ(group->CloseToTrayBox()->text().toStdString(), "关闭窗口时最小化到托盘");
    group->RedownloadBox()->setChecked(true);
    group->PauseBox()->setValue(0);
    group->AutoSyncBox()->setChecked(true);
    group->AutoSyncHoursBox()->setValue(6);
    group->CloseToTrayBox()->setChecked(true);
    window->OkButton()->click();
  });
  driver.start(10);
  ASSERT_TRUE(EditKeptSettingsModal(nullptr, kept));
  ASSERT_TRUE(driven);
  EXPECT_FALSE(shown.redownload);
  EXPECT_FALSE(shown.autoSync);
  EXPECT_FALSE(shown.tray);
  EXPECT_FALSE(shown.hoursEnabled) << "the hours count only with the automatic sync on";
  EXPECT_EQ(shown.pause, 10);
  EXPECT_EQ(shown.hours, 24);

  // The group's settings end up in two places: the download ones are loaded from the program's
  // settings, the schedule ones are read from the key values passed to the window.
  const DownloadSettings download = LoadDownloadSettings();
  EXPECT_TRUE(download.redownloadDeletedOnSync);
  // A pause of 0 is a value of its own and must not fall back to the default of 10.
  EXPECT_EQ(download.syncPauseSeconds, 0);
  EXPECT_EQ(ReadScheduleSettings(kept), (ScheduleSettings{true, 6, true}));

  // Opened again, the window shows what was kept; "取消" keeps nothing.
  driver.stop();
  int hoursShown = 0;
  bool trayShown = false;
  bool cancelled = false;
  QTimer second;
  QObject::connect(&second, &QTimer::timeout, [&] {
    SettingsWindow* window = VisibleTopLevel<SettingsWindow>();
    if (window == nullptr || cancelled) return;
    cancelled = true;
    hoursShown = window->FollowGroup()->AutoSyncHoursBox()->value();
    trayShown = window->FollowGroup()->CloseToTrayBox()->isChecked();
    // A real change before the cancel; without it the last check would hold even if cancelling
    // kept everything.
    window->FollowGroup()->AutoSyncBox()->setChecked(false);
    window->CancelButton()->click();
  });
  second.start(5);
  EXPECT_FALSE(EditKeptSettingsModal(nullptr, kept));
  EXPECT_EQ(hoursShown, 6);
  EXPECT_TRUE(trayShown);
  EXPECT_TRUE(ReadScheduleSettings(kept).autoSync) << "a cancelled window keeps nothing";
}

// Closing the main window ends the program unless the window is told to keep it in the tray.
TEST(TrayClose, TheCloseButtonHidesTheWindowOnlyWhenAskedToKeepTheTray) {
  for (const bool keep : {false, true}) {
    VideoListStore store;
    MainWindow window(store);
    QSignalSpy closed(&window, &MainWindow::Closed);
    // Counts the questions too: one close must ask exactly once, whichever answer it gets.
    int asked = 0;
    window.keepInTrayOnClose = [&] {
      ++asked;
      return keep;
    };
    window.show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.isVisible(); }, std::chrono::seconds(5)));
    window.close();
    EXPECT_EQ(asked, 1);
    // The window disappears in both cases, so only the Closed signal tells whether the program
    // should end: one signal without the tray, none with it.
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closed.count(), keep ? 0 : 1) << keep;
  }
}

// "关注" follows a homepage or a mix the list holds; "不再下载" and "恢复下载" need a selection.
TEST(FollowMenu, TheFollowingItemsFollowTheListAndTheSelection) {
  VideoListStore store;
  MainWindow window(store);
  QAction *follow = nullptr, *followList = nullptr, *ignore = nullptr, *unignore = nullptr;
  for (QAction* item : window.PopupMenu()->actions()) {
    if (item->text() == QStringLiteral("关注")) follow = item;
    if (item->text() == QStringLiteral("关注列表")) followList = item;
    if (item->text() == QStringLiteral("不再下载")) ignore = item;
    if (item->text() == QStringLiteral("恢复下载")) unignore = item;
  }
  // A null here means an item's text has changed; stopping avoids dereferencing it below.
  ASSERT_TRUE(follow && followList && ignore && unignore);
  EXPECT_FALSE(follow->isEnabled());
  window.SetFollowable(true);
  EXPECT_TRUE(follow->isEnabled());
  window.SetFollowable(false);
  EXPECT_FALSE(follow->isEnabled());
  // The item that opens the follow list doesn't depend on whether the current list can be
  // followed.
  EXPECT_TRUE(followList->isEnabled());

  int ignored = 0, unignored = 0, lists = 0;
  window.onIgnoreChosen = [&] { ++ignored; };
  window.onUnignoreChosen = [&] { ++unignored; };
  window.onFollowListChosen = [&] { ++lists; };
  store.AppendRow();
  // A row appended to the store reaches the view's model through the event loop, so selecting it
  // at once could find no row.
  ASSERT_TRUE(ProcessEventsUntil([&] { return window.VideoList()->rowCount() == 1; }));
  // A row in the list is not enough; the two items need one selected.
  EXPECT_FALSE(ignore->isEnabled());
  window.VideoListView()->selectRow(0);
  EXPECT_TRUE(ignore->isEnabled());
  EXPECT_TRUE(unignore->isEnabled());
  ignore->trigger();
  unignore->trigger();
  followList->trigger();
  // The triggers are queued, so the counts are still to come when trigger returns. Waiting for
  // exactly 1 of each also shows that no item calls another's handler.
  ASSERT_TRUE(ProcessEventsUntil([&] { return ignored == 1 && unignored == 1 && lists == 1; }));
  window.VideoListView()->clearSelection();
  EXPECT_FALSE(ignore->isEnabled());
  EXPECT_FALSE(unignore->isEnabled());
}

}  // namespace
}  // namespace tavrimo
