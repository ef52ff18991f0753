// The main window beyond its design: growing, maximised, refused below its smallest size, and its size, maximised
// state and column widths kept from one run to the next.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <algorithm>
#include <cstdlib>

#include "app/program_settings.h"
#include "ui/video_list_model.h"
#include "app/window_memory.h"
#include "ui/status_line.h"
#include "gui_test_support.h"
#include "runtime/video_list_store.h"
#include "ui/main_window.h"

namespace tavrimo {
namespace {

using testing::ProcessEventsUntil;

const QSize kDesignOuterSize(611, 372);
// The list reaches the window's right and bottom edges within this many pixels.
constexpr int kFilledWithin = 2;

void ExpectListFillsTheWindow(const MainWindow& window) {
  QRect list = window.VideoListView()->geometry();
  EXPECT_LE(std::abs(list.x() + list.width() - window.width()), kFilledWithin) << list.width() << " " << window.width();
  // Down to the strip under it, where the status line says what is happening.
  const QRect line = window.ActivityLine()->geometry();
  EXPECT_LE(std::abs(list.y() + list.height() - line.top()), 6) << list.height() << " " << line.top();
  EXPECT_LE(std::abs(line.bottom() + 1 - window.height()), 6) << line.bottom() << " " << window.height();
  EXPECT_EQ(list.top(), 48);  // below the top strip
}

// The top strip keeps its order left to right, its heights and its places from the top, inside the window.
void ExpectTopStripInOrder(const MainWindow& window) {
  const QRect label = window.LinkLabel()->geometry();
  const QRect edit = window.HomepageLinkEdit()->geometry();
  const QRect button = window.StartButton()->geometry();
  const QRect session = window.SessionLabel()->geometry();
  EXPECT_EQ(label, QRect(56, 13, 80, 24));
  EXPECT_EQ(edit.topLeft(), QPoint(136, 16));
  EXPECT_EQ(edit.height(), 20);
  EXPECT_EQ(button.size(), QSize(80, 32));
  EXPECT_EQ(button.top(), 8);
  EXPECT_EQ(session.size(), QSize(72, 20));
  EXPECT_LT(edit.right(), button.left());
  EXPECT_LT(button.right(), session.left());
  EXPECT_LE(session.right(), window.width());
}

// The window's frame has been fitted around the design at its first showing: the smallest size has lost the frame
// (offscreen windows have a frame of their own).
bool Fitted(const MainWindow& window) { return window.minimumSize() != kDesignOuterSize; }

// Shows window and returns its client area once its outer size is the design's: its smallest.
QSize ShowAtDesign(MainWindow& window) {
  window.show();
  EXPECT_TRUE(ProcessEventsUntil([&] { return window.frameGeometry().size() == kDesignOuterSize; }));
  return window.size();
}

class MainWindowGrowthTest : public ::testing::Test {
 protected:
  void SetUp() override { ProgramSettings().clear(); }  // the process's own settings folder (PrepareHeadlessQt)

  VideoListStore store;
};

TEST_F(MainWindowGrowthTest, AGrownWindowGivesTheRoomToTheListAndTheLinkBox) {
  MainWindow window(store);
  const QSize smallest = ShowAtDesign(window);
  const QSize sizes[] = {{1200, 800}, {700, 420}, {640, 1000}, {1600, 400}};
  for (const QSize& size : sizes) {
    window.resize(size);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.size() == size; })) << size.width() << "x" << size.height();
    ExpectListFillsTheWindow(window);
    ExpectTopStripInOrder(window);
    // The link box takes every pixel of the added width.
    EXPECT_EQ(window.HomepageLinkEdit()->width(), 280 + size.width() - smallest.width());
  }
  // Back at the smallest size every control is at its designed place again.
  window.resize(smallest);
  ASSERT_TRUE(ProcessEventsUntil([&] { return window.size() == smallest; }));
  EXPECT_EQ(window.HomepageLinkEdit()->geometry(), QRect(136, 16, 280, 20));
  EXPECT_EQ(window.StartButton()->geometry(), QRect(432, 8, 80, 32));
  EXPECT_EQ(window.SessionLabel()->geometry(), QRect(524, 16, 72, 20));
  EXPECT_EQ(window.VideoListView()->geometry(), QRect(-1, 48, 605, 296));
}

TEST_F(MainWindowGrowthTest, AMaximisedWindowIsFilledByTheList) {
  MainWindow window(store);
  window.showMaximized();
  ASSERT_TRUE(
      ProcessEventsUntil([&] { return window.isMaximized() && window.width() > kDesignOuterSize.width(); }));
  EXPECT_EQ(window.frameGeometry().size(), window.screen()->availableGeometry().size());
  ExpectListFillsTheWindow(window);
  ExpectTopStripInOrder(window);
}

TEST_F(MainWindowGrowthTest, ASizeBelowTheDesignIsRefused) {
  MainWindow window(store);
  const QSize smallest = ShowAtDesign(window);
  EXPECT_EQ(window.minimumSize(), smallest);
  const QSize tooSmall[] = {
      {300, 200}, {smallest.width() - 1, smallest.height()}, {smallest.width(), smallest.height() - 1}, {1000, 100}};
  for (const QSize& size : tooSmall) {
    window.resize(size);
    QApplication::processEvents();
    EXPECT_GE(window.width(), smallest.width()) << size.width() << "x" << size.height();
    EXPECT_GE(window.height(), smallest.height()) << size.width() << "x" << size.height();
    EXPECT_EQ(window.VideoListView()->geometry().topLeft(), QPoint(-1, 48));
    EXPECT_GE(window.VideoListView()->width(), 605);
  }
}

// Two windows one after the other stand for two runs of the program.
TEST_F(MainWindowGrowthTest, SizeMaximisedStateAndColumnWidthsOutliveTheWindow) {
  const struct {
    bool maximized;
    QSize size;
    int widths[kColumnCount];
  } runs[] = {{false, {1000, 700}, {60, 333, 120, 90}}, {true, {900, 500}, {40, 250, 200, 180}}};
  for (const auto& run : runs) {
    {
      MainWindow first(store);
      KeepWindowBetweenRuns(first);
      first.show();
      first.resize(run.size);
      ASSERT_TRUE(ProcessEventsUntil([&] { return first.size() == run.size; }));
      if (run.maximized) {
        first.showMaximized();
        ASSERT_TRUE(ProcessEventsUntil([&] { return first.isMaximized() && first.size() != run.size; }));
      }
      for (int column = 0; column < kColumnCount; ++column) {
        first.VideoListView()->setColumnWidth(column, run.widths[column]);
      }
      first.close();
    }
    MainWindow second(store);
    KeepWindowBetweenRuns(second);
    second.show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Fitted(second); }));
    if (run.maximized) {
      ASSERT_TRUE(ProcessEventsUntil([&] { return second.isMaximized(); }));
      EXPECT_EQ(second.normalGeometry().size(), run.size);
      ExpectListFillsTheWindow(second);
    } else {
      EXPECT_TRUE(ProcessEventsUntil([&] { return second.size() == run.size; }))
          << second.width() << "x" << second.height();
      EXPECT_FALSE(second.isMaximized());
    }
    // Every width is kept; the grown window's title column shows at least its own, filling the list's free width.
    QTableView* list = second.VideoListView();
    int others = 0;
    for (int column = 0; column < kColumnCount; ++column) {
      EXPECT_EQ(second.ColumnWidthToKeep(column), run.widths[column]) << column;
      if (column == kTitleColumn) continue;
      EXPECT_EQ(list->columnWidth(column), run.widths[column]) << column;
      others += run.widths[column];
    }
    // The post's columns after the designed four keep their own widths beside them.
    for (int column = kFirstPostColumn; column < kListColumnCount; ++column) {
      if (!list->isColumnHidden(column)) others += list->columnWidth(column);
    }
    EXPECT_EQ(list->columnWidth(kTitleColumn), std::max(run.widths[kTitleColumn], list->viewport()->width() - others));
    second.showNormal();
    second.close();
  }
}

// Damaged or foreign values leave the design's size and widths in place.
TEST_F(MainWindowGrowthTest, UnusableKeptValuesLeaveTheDesign) {
  const struct {
    QVariant size;
    QVariant widths;
  } kept[] = {
      {QStringLiteral("wide"), QStringLiteral("40,200")},
      {QSize(-5, 300), QVariantList{40, 200, 200}},
      {QSize(100000, 500), QVariantList{40, QStringLiteral("x"), 200, 150}},
      {QSize(200, 100), QVariantList{40, 0, 200, 150}},
  };
  for (const auto& values : kept) {
    {
      ProgramSettings settings;
      settings.setValue(QStringLiteral("mainWindow/size"), values.size);
      settings.setValue(QStringLiteral("mainWindow/maximized"), QStringLiteral("sometimes"));
      settings.setValue(QStringLiteral("mainWindow/columnWidths"), values.widths);
    }
    MainWindow window(store);
    KeepWindowBetweenRuns(window);
    ShowAtDesign(window);
    EXPECT_EQ(window.size(), window.minimumSize());
    EXPECT_FALSE(window.isMaximized());
    const int designWidths[kColumnCount] = {40, 200, 200, 150};
    for (int column = 0; column < kColumnCount; ++column) {
      EXPECT_EQ(window.VideoListView()->columnWidth(column), designWidths[column]) << column;
    }
  }
}

}  // namespace
}  // namespace tavrimo
