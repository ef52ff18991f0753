// The main window's parts that say what is happening and that act on the first try: the status line, the title
// during a run, Enter in the link box, a double click on a row, the items greyed out when they have nothing to act
// on, the question before a close during a run, and a cut title whole in its tooltip.
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <algorithm>

#include "gui_test_support.h"
#include "ui/main_window.h"
#include "ui/status_line.h"
#include "ui/video_list_model.h"
#include "ui/video_list_proxy.h"

namespace tavrimo {
namespace {

using testing::ProcessEventsUntil;

TEST(RunProgressWords, TitleAndStatusLine) {
  EXPECT_EQ(RunProgressTitle(6, 41).toStdString(), "TavrimoV1.0 - 6/41");
  EXPECT_EQ(RunProgressTitle(0, 0).toStdString(), "TavrimoV1.0");
  EXPECT_EQ(RunProgressText(6, 41).toStdString(), "正在下载 6/41");
}

class StatusLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.isVisible(); }));
  }
  void TearDown() override { window.SetRunGoingOn(false); }

  // Appends a row of kind media with address ("" for none) and waits for the view to show it.
  int AddRow(PostMedia::Kind kind, const Text& title, const Text& address) {
    const int row = store.AppendRow();
    store.SetCellText(row, kTitleColumn, title);
    store.SetCellText(row, kAddressColumn, address);
    PostMedia media;
    media.kind = kind;
    store.SetRowMedia(row, media);
    EXPECT_TRUE(ProcessEventsUntil([&] { return window.VideoList()->rowCount() == row + 1; }));
    return row;
  }
  QAction* Item(const char* text) {
    for (QAction* action : window.PopupMenu()->actions()) {
      if (action->text().toStdString() == text) return action;
    }
    ADD_FAILURE() << text;
    return nullptr;
  }
  void DoubleClick(int row) {
    QTableView* list = window.VideoListView();
    const QRect cell = list->visualRect(window.ListProxy()->mapFromSource(window.VideoList()->index(row, kTitleColumn)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  }

  VideoListStore store;
  MainWindow window{store};
};

TEST_F(StatusLineTest, SitsBesideWhatTheListHoldsAndKeepsItsText) {
  StatusLine* line = window.ActivityLine();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->objectName().toStdString(), "状态栏");
  const QRect list = window.VideoListView()->geometry();
  EXPECT_GE(line->geometry().top(), list.bottom()) << "the status line is not under the list";
  EXPECT_FALSE(line->geometry().intersects(window.HoldingLabel()->geometry()));
  window.ShowActivity(QStringLiteral("获取完成，共41个作品"));
  EXPECT_EQ(line->text().toStdString(), "获取完成，共41个作品");
  EXPECT_EQ(line->toolTip().toStdString(), "获取完成，共41个作品");
}

TEST_F(StatusLineTest, ARunsProgressShowsBesideTheNameInTheTitleAndInTheStatusLine) {
  store.SetRunProgress(6, 41);
  ASSERT_TRUE(ProcessEventsUntil([&] { return window.windowTitle() == QStringLiteral("TavrimoV1.0 - 6/41"); }));
  EXPECT_EQ(window.ActivityLine()->text().toStdString(), "正在下载 6/41");
  store.SetRunProgress(0, 0);
  ASSERT_TRUE(ProcessEventsUntil([&] { return window.windowTitle() == QStringLiteral("TavrimoV1.0"); }));
  EXPECT_EQ(window.ActivityLine()->text().toStdString(), "正在下载 6/41") << "the last words went before the next";
}

TEST_F(StatusLineTest, EnterInTheLinkBoxStarts) {
  int started = 0;
  window.onStartClicked = [&] { ++started; };
  window.HomepageLinkEdit()->setFocus();
  QTest::keyClick(window.HomepageLinkEdit(), Qt::Key_Return);
  QTest::keyClick(window.HomepageLinkEdit(), Qt::Key_Enter);
  EXPECT_EQ(started, 2);
}

// Which items act, by what the list holds and which row is selected; a double click previews exactly when
// "视频预览" would.
TEST_F(StatusLineTest, ItemsWithNothingToActOnAreGreyAndADoubleClickPreviewsOnlyAVideo) {
  int previews = 0;
  window.onPreviewChosen = [&] { ++previews; };
  window.UpdateMenuItems();
  EXPECT_FALSE(Item("视频预览")->isEnabled());
  EXPECT_FALSE(Item("全部下载")->isEnabled());
  EXPECT_FALSE(Item("下载选中")->isEnabled());

  const int video = AddRow(PostMedia::Kind::kVideo, "视频", "https://v/1");
  const int images = AddRow(PostMedia::Kind::kImages, "图集", "https://v/2");
  const int empty = AddRow(PostMedia::Kind::kVideo, "没有地址", "");
  const struct {
    int row;
    bool previews;
  } cases[] = {{video, true}, {images, false}, {empty, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    const int before = previews;
    DoubleClick(c.row);
    ASSERT_TRUE(ProcessEventsUntil([&] { return store.SelectedRow() == c.row; }));
    EXPECT_EQ(Item("视频预览")->isEnabled(), c.previews);
    EXPECT_TRUE(Item("全部下载")->isEnabled());
    EXPECT_TRUE(Item("下载选中")->isEnabled());
    ProcessEventsUntil([&] { return previews > before; }, std::chrono::milliseconds(c.previews ? 5000 : 300));
    EXPECT_EQ(previews - before, c.previews ? 1 : 0);
  }
  store.DeleteAllRows();
  ASSERT_TRUE(ProcessEventsUntil([&] { return window.VideoList()->rowCount() == 0; }));
  EXPECT_FALSE(Item("视频预览")->isEnabled());
  EXPECT_FALSE(Item("全部下载")->isEnabled());
}

// "否" keeps the window and its run; "是" closes as a close without a run does, which asks nothing.
TEST_F(StatusLineTest, ClosingDuringARunAsksFirst) {
  int closed = 0;
  QObject::connect(&window, &MainWindow::Closed, [&] { ++closed; });
  window.SetRunGoingOn(true);
  for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    window.close();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.CloseQuestion() != nullptr && window.CloseQuestion()->isVisible(); }));
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(window.isVisible());
    window.CloseQuestion()->button(answer)->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.CloseQuestion() == nullptr; }));
  }
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(window.isVisible());

  window.SetRunGoingOn(false);
  window.show();
  ASSERT_TRUE(ProcessEventsUntil([&] { return window.isVisible(); }));
  window.close();
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(window.CloseQuestion(), nullptr);
}

TEST_F(StatusLineTest, ACutTitleShowsWholeInItsTooltipAndAGrownWindowWidensTheTitle) {
  const Text title(std::string("一个很长的标题") + std::string(200, 'x'));
  const int row = AddRow(PostMedia::Kind::kVideo, title, "https://v/1");
  const QModelIndex cell = window.VideoList()->index(row, kTitleColumn);
  EXPECT_EQ(window.VideoList()->data(cell, Qt::ToolTipRole).toString().toStdString(), title);
  QTableView* list = window.VideoListView();
  const int before = list->columnWidth(kTitleColumn);
  // The columns after the designed four may not fit the smallest window; the title takes what is left once they do.
  const int overflow = std::max(0, list->horizontalHeader()->length() - list->viewport()->width());
  window.resize(window.width() + 400, window.height());
  ASSERT_TRUE(ProcessEventsUntil([&] { return list->columnWidth(kTitleColumn) >= before + 390 - overflow; }))
      << list->columnWidth(kTitleColumn) << " overflow " << overflow;
  EXPECT_GT(list->columnWidth(kTitleColumn), before);
  // Nothing is left blank right of the last column.
  EXPECT_GE(list->horizontalHeader()->length(), list->viewport()->width());
  EXPECT_EQ(window.VideoListView()->columnWidth(kAddressColumn), 200);
}

}  // namespace
}  // namespace tavrimo
