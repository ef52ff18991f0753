// The list's extra columns, sorting, filtering and column choices, with every view row mapped to its list row.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/program_settings.h"
#include "app/window_memory.h"
#include "gui_test_support.h"
#include "ui/filter_bar.h"
#include "ui/main_window.h"
#include "ui/status_line.h"
#include "ui/video_list_model.h"
#include "ui/video_list_proxy.h"

namespace tavrimo {
namespace {

using testing::ProcessEventsUntil;

constexpr int kDateColumn = kFirstPostColumn + 0;
constexpr int kKindColumn = kFirstPostColumn + 1;
constexpr int kDurationColumn = kFirstPostColumn + 2;
constexpr int kLikesColumn = kFirstPostColumn + 3;

// Seconds of a local day's noon.
std::int64_t Noon(int year, int month, int day) {
  return QDateTime(QDate(year, month, day), QTime(12, 0)).toSecsSinceEpoch();
}

struct Post {
  const char* title;
  PostMedia::Kind kind;
  bool clips;
  std::int64_t createTime;
  std::int64_t durationMs;
  std::int64_t likes;
};

// Listed newest first, as a homepage lists; the likes and durations in no order of their own.
const Post kPosts[] = {
    {"海边 Sunset", PostMedia::Kind::kVideo, false, Noon(2024, 6, 10), 65000, 30},
    {"山里的图集", PostMedia::Kind::kImages, false, Noon(2024, 6, 8), 0, 500},
    {"实况 sunrise", PostMedia::Kind::kImages, true, Noon(2024, 6, 5), 0, 7},
    {"城市夜景", PostMedia::Kind::kVideo, false, Noon(2024, 6, 1), 9000, 1200},
    {"SUNDAY 图集", PostMedia::Kind::kImages, false, Noon(2024, 5, 30), 0, 64},
    {"旧视频", PostMedia::Kind::kVideo, false, Noon(2024, 5, 2), 600000, 64},
};
constexpr int kPostCount = static_cast<int>(std::size(kPosts));

class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramSettings().clear();
    for (int k = 0; k < kPostCount; ++k) {
      const Post& post = kPosts[k];
      PostMedia media;
      media.kind = post.kind;
      media.postId = "9" + std::to_string(k);
      media.createTime = post.createTime;
      media.details.durationMs = post.durationMs;
      media.details.likes = post.likes;
      if (post.kind == PostMedia::Kind::kImages) {
        media.imageAddresses = {"https://i/" + std::to_string(k)};
        media.imageClips = {post.clips ? "https://c/" + std::to_string(k) : ""};
      }
      store.AppendRow(VideoRow{std::to_string(k + 1), post.title, "https://v/" + std::to_string(k), ""}, media);
    }
    window.show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.VideoList()->rowCount() == kPostCount; }));
  }

  QTableView* List() { return window.VideoListView(); }
  // The list rows in the view's order, top to bottom.
  std::vector<int> ViewOrder() {
    std::vector<int> rows;
    for (int row = 0; row < window.ListProxy()->rowCount(); ++row) {
      rows.push_back(window.ListProxy()->mapToSource(window.ListProxy()->index(row, 0)).row());
    }
    return rows;
  }
  QString Cell(int viewRow, int column) { return List()->model()->index(viewRow, column).data().toString(); }

  VideoListStore store;
  MainWindow window{store};
};

TEST_F(ListViewTest, ThePostsColumnsShowDateKindDurationAndLikes) {
  const struct {
    int row;
    const char* date;
    const char* kind;
    const char* duration;
    const char* likes;
  } rows[] = {{0, "2024-06-10 12:00", "视频", "1:05", "30"}, {1, "2024-06-08 12:00", "图集", "", "500"},
              {2, "2024-06-05 12:00", "实况", "", "7"},      {5, "2024-05-02 12:00", "视频", "10:00", "64"}};
  for (const auto& r : rows) {
    EXPECT_EQ(Cell(r.row, kDateColumn).toStdString(), r.date) << r.row;
    EXPECT_EQ(Cell(r.row, kKindColumn).toStdString(), r.kind) << r.row;
    EXPECT_EQ(Cell(r.row, kDurationColumn).toStdString(), r.duration) << r.row;
    EXPECT_EQ(Cell(r.row, kLikesColumn).toStdString(), r.likes) << r.row;
  }
  // A post set anew (its addresses refreshed, say) shows its new numbers.
  PostMedia media = store.RowMedia(3);
  media.details.likes = 4321;
  store.SetRowMedia(3, media);
  EXPECT_TRUE(ProcessEventsUntil([&] { return Cell(3, kLikesColumn) == QStringLiteral("4321"); }));
}

// A window opened over a list that already holds rows (a second window, the screenshots) shows and filters them too.
TEST_F(ListViewTest, AWindowOverAFilledListShowsAndFiltersItsRows) {
  MainWindow late(store);
  late.show();
  EXPECT_EQ(late.ShownRowCount(), kPostCount);
  EXPECT_TRUE(late.ListFilterBar()->isVisible());
  EXPECT_EQ(late.ListFilterBar()->CountLabel()->text().toStdString(), "共 6");
  EXPECT_EQ(late.VideoListView()->model()->index(2, kKindColumn).data().toString().toStdString(), "实况");
  ListFilter filter;
  filter.kind = ListFilter::Kind::kVideo;
  late.ListFilterBar()->SetFilter(filter);
  EXPECT_EQ(late.ShownRows(), (std::vector<int>{0, 3, 5}));
}

TEST_F(ListViewTest, HeaderClicksSortByNumbersAndTheNumberColumnKeepsTheListedOrder) {
  const struct {
    int column;
    Qt::SortOrder order;
    std::vector<int> rows;
  } sorts[] = {
      {kDateColumn, Qt::AscendingOrder, {5, 4, 3, 2, 1, 0}},
      // Equal likes keep the listed order ascending, and a descending sort is the ascending one turned around.
      {kLikesColumn, Qt::DescendingOrder, {3, 1, 5, 4, 0, 2}},
      {kLikesColumn, Qt::AscendingOrder, {2, 0, 4, 5, 1, 3}},
      {kDurationColumn, Qt::DescendingOrder, {5, 0, 3, 4, 2, 1}},
      {kKindColumn, Qt::AscendingOrder, {0, 3, 5, 1, 4, 2}},
      {kTitleColumn, Qt::AscendingOrder, {4, 3, 2, 1, 5, 0}},  // by code point: "S" < "城" < "实" < "山" < "旧" < "海"
      {kNumberColumn, Qt::AscendingOrder, {0, 1, 2, 3, 4, 5}},
      {kNumberColumn, Qt::DescendingOrder, {5, 4, 3, 2, 1, 0}},
  };
  for (const auto& sort : sorts) {
    List()->sortByColumn(sort.column, sort.order);
    EXPECT_EQ(ViewOrder(), sort.rows) << sort.column << " " << sort.order;
  }
  // A click on the header sorts as well.
  QHeaderView* header = List()->horizontalHeader();
  List()->sortByColumn(kNumberColumn, Qt::AscendingOrder);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(kDateColumn) + 5, header->height() / 2));
  EXPECT_EQ(header->sortIndicatorSection(), kDateColumn);
  const std::vector<int> byDate = header->sortIndicatorOrder() == Qt::AscendingOrder ? std::vector<int>{5, 4, 3, 2, 1, 0}
                                                                                      : std::vector<int>{0, 1, 2, 3, 4, 5};
  EXPECT_EQ(ViewOrder(), byDate);
}

TEST_F(ListViewTest, TheFilterHidesRowsAndSaysHowManyAreShown) {
  QSignalSpy counts(&window, &MainWindow::ShownCountChanged);
  FilterBar* bar = window.ListFilterBar();
  ASSERT_TRUE(bar->isVisible()) << "a list with rows has its filter bar";
  EXPECT_GE(List()->geometry().top(), bar->geometry().bottom()) << "the bar is above the list";
  const struct {
    const char* text;
    std::optional<QDate> from, to;
    ListFilter::Kind kind;
    std::vector<int> rows;
  } filters[] = {
      {"sun", {}, {}, ListFilter::Kind::kAll, {0, 2, 4}},  // letter case aside
      {"图集", {}, {}, ListFilter::Kind::kAll, {1, 4}},
      {"", QDate(2024, 6, 1), QDate(2024, 6, 8), ListFilter::Kind::kAll, {1, 2, 3}},  // both days count
      {"", QDate(2024, 5, 1), QDate(2024, 6, 30), ListFilter::Kind::kImages, {1, 4}},  // a live photo is no 图集
      {"", {}, {}, ListFilter::Kind::kLive, {2}},
      {"", {}, {}, ListFilter::Kind::kVideo, {0, 3, 5}},
      {"SUN", QDate(2024, 6, 2), QDate(2024, 6, 30), ListFilter::Kind::kVideo, {0}},
      {"没有这个", {}, {}, ListFilter::Kind::kAll, {}},
      {"", {}, {}, ListFilter::Kind::kAll, {0, 1, 2, 3, 4, 5}},
  };
  for (const auto& f : filters) {
    ListFilter filter;
    filter.text = QString::fromUtf8(f.text);
    filter.from = f.from;
    filter.to = f.to;
    filter.kind = f.kind;
    bar->SetFilter(filter);
    EXPECT_EQ(window.ShownRows(), f.rows) << f.text;
    EXPECT_EQ(window.ShownRowCount(), static_cast<int>(f.rows.size())) << f.text;
    EXPECT_EQ(window.TotalRowCount(), kPostCount);
    EXPECT_EQ(store.RowCount(), kPostCount) << "hidden, not removed";
    ASSERT_FALSE(counts.isEmpty()) << f.text;
    EXPECT_EQ(counts.last().at(0).toInt(), static_cast<int>(f.rows.size())) << f.text;
    EXPECT_EQ(counts.last().at(1).toInt(), kPostCount);
    EXPECT_EQ(window.ActivityLine()->text().toStdString(),
              "筛选后显示" + std::to_string(f.rows.size()) + "个作品，共6个")
        << f.text;
  }
  EXPECT_EQ(bar->CountLabel()->text().toStdString(), "共 6");
  // The controls themselves: typing narrows, the kind box and the date box apply.
  QTest::keyClicks(bar->TextEdit(), QStringLiteral("Sun"));
  EXPECT_EQ(window.ShownRows(), (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(bar->CountLabel()->text().toStdString(), "显示 3 / 6");
  bar->KindBox()->setCurrentIndex(2);  // 图集
  EXPECT_EQ(window.ShownRows(), (std::vector<int>{4}));
  bar->TextEdit()->clear();
  bar->FromEdit()->setDate(QDate(2024, 6, 6));
  bar->ToEdit()->setDate(QDate(2024, 6, 30));
  EXPECT_EQ(window.ShownRows(), (std::vector<int>{1, 4})) << "the dates count only once ticked";
  bar->DatesBox()->setChecked(true);
  EXPECT_EQ(window.ShownRows(), (std::vector<int>{1}));
}

// With the view sorted and filtered, a view row is not a list row: what leaves the window is the list row.
TEST_F(ListViewTest, SelectionDownloadsProgressAndEndedRowsGoThroughTheMapping) {
  List()->sortByColumn(kLikesColumn, Qt::DescendingOrder);  // 3, 1, 5, 4, 0, 2
  ListFilter filter;
  filter.text = QStringLiteral("图集");
  filter.kind = ListFilter::Kind::kAll;
  window.ListFilterBar()->SetFilter(filter);
  ListFilter notVideos;
  notVideos.from = QDate(2024, 5, 1);
  notVideos.to = QDate(2024, 6, 30);
  notVideos.kind = ListFilter::Kind::kImages;
  window.ListFilterBar()->SetFilter(notVideos);
  ASSERT_EQ(ViewOrder(), (std::vector<int>{1, 4}));

  List()->selectRow(1);
  EXPECT_EQ(store.SelectedRows(), (std::vector<int>{4}));
  EXPECT_EQ(store.SelectedRow(), 4);
  const QPoint first = List()->visualRect(List()->model()->index(0, kTitleColumn)).center();
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::ControlModifier, first);
  EXPECT_EQ(store.SelectedRows(), (std::vector<int>{1, 4}));
  // A sort that turns the shown rows around keeps the same list rows selected.
  List()->sortByColumn(kLikesColumn, Qt::AscendingOrder);
  ASSERT_EQ(ViewOrder(), (std::vector<int>{4, 1}));
  EXPECT_EQ(store.SelectedRows(), (std::vector<int>{1, 4}));
  // A filter that hides a selected row lets it go.
  notVideos.to = QDate(2024, 6, 1);
  window.ListFilterBar()->SetFilter(notVideos);
  EXPECT_EQ(ViewOrder(), (std::vector<int>{4}));
  EXPECT_EQ(store.SelectedRows(), (std::vector<int>{4}));

  // "下载筛选结果" hands on the list rows shown; it is offered only while a row is shown.
  std::vector<std::vector<int>> chosen;
  window.onDownloadShownChosen = [&](const std::vector<int>& rows) { chosen.push_back(rows); };
  QAction* downloadShown = nullptr;
  for (QAction* item : window.PopupMenu()->actions()) {
    if (item->text() == QStringLiteral("下载筛选结果")) downloadShown = item;
  }
  ASSERT_NE(downloadShown, nullptr);
  notVideos.to = QDate(2024, 6, 30);
  window.ListFilterBar()->SetFilter(notVideos);
  ASSERT_TRUE(downloadShown->isEnabled());
  downloadShown->trigger();
  EXPECT_TRUE(ProcessEventsUntil([&] { return !chosen.empty(); }));
  EXPECT_EQ(chosen, (std::vector<std::vector<int>>{{1, 4}})) << "ascending list rows, not the view's order";
  notVideos.text = QStringLiteral("没有这个");
  window.ListFilterBar()->SetFilter(notVideos);
  EXPECT_FALSE(downloadShown->isEnabled());
  notVideos.text.clear();
  window.ListFilterBar()->SetFilter(notVideos);

  // The status cell's progress reaches the view row of its list row, and no other.
  store.SetRowProgress(store.Listing(), 1, RowProgress{true, 250, 1000});
  ASSERT_TRUE(ProcessEventsUntil([&] {
    return List()->model()->index(1, kStatusColumn).data(VideoListModel::kProgressPermilleRole).isValid();
  }));
  EXPECT_EQ(List()->model()->index(1, kStatusColumn).data(VideoListModel::kProgressPermilleRole).toInt(), 250);
  EXPECT_FALSE(List()->model()->index(0, kStatusColumn).data(VideoListModel::kProgressPermilleRole).isValid());

  // An ended row is brought into view by its view row; a hidden one moves nothing.
  window.ListFilterBar()->SetFilter(ListFilter{});
  List()->sortByColumn(kNumberColumn, Qt::DescendingOrder);  // list row 0 is the last view row
  List()->resize(List()->width(), List()->horizontalHeader()->height() + 3 * List()->verticalHeader()->defaultSectionSize());
  List()->scrollToTop();
  store.RowDownloadEnded(0);
  const QModelIndex ended = window.ListProxy()->mapFromSource(window.VideoList()->index(0, 0));
  EXPECT_TRUE(ProcessEventsUntil([&] { return List()->viewport()->rect().contains(List()->visualRect(ended)); }));
}

TEST_F(ListViewTest, HiddenColumnsAndTheirWidthsOutliveTheWindow) {
  {
    MainWindow first(store);
    KeepWindowBetweenRuns(first);
    first.show();
    // The header's menu hides a column and shows it again; the last column shown cannot go.
    QHeaderView* header = first.VideoListView()->horizontalHeader();
    emit header->customContextMenuRequested(QPoint(10, 5));
    QMenu* menu = nullptr;
    ASSERT_TRUE(ProcessEventsUntil([&] {
      menu = header->findChild<QMenu*>(QStringLiteral("列菜单"));
      return menu != nullptr && menu->isVisible();
    }));
    QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), kListColumnCount);
    EXPECT_EQ(items[kKindColumn]->text().toStdString(), "类型");
    items[kKindColumn]->trigger();
    items[kAddressColumn]->trigger();
    menu->close();
    EXPECT_TRUE(first.VideoListView()->isColumnHidden(kKindColumn));
    EXPECT_TRUE(first.VideoListView()->isColumnHidden(kAddressColumn));
    first.VideoListView()->setColumnWidth(kLikesColumn, 91);
    first.VideoListView()->setColumnWidth(kDateColumn, 133);
    first.close();
  }
  MainWindow second(store);
  KeepWindowBetweenRuns(second);
  second.show();
  EXPECT_TRUE(second.VideoListView()->isColumnHidden(kKindColumn));
  EXPECT_TRUE(second.VideoListView()->isColumnHidden(kAddressColumn));
  EXPECT_FALSE(second.VideoListView()->isColumnHidden(kTitleColumn));
  EXPECT_EQ(second.VideoListView()->columnWidth(kLikesColumn), 91);
  EXPECT_EQ(second.VideoListView()->columnWidth(kDateColumn), 133);
  EXPECT_EQ(second.VideoListView()->columnWidth(kNumberColumn), 40) << "the designed widths are kept as before";

  // Every column hidden but one: its item cannot be unticked.
  for (int column = 0; column < kListColumnCount; ++column) second.VideoListView()->setColumnHidden(column, column != 1);
  QHeaderView* header = second.VideoListView()->horizontalHeader();
  emit header->customContextMenuRequested(QPoint(10, 5));
  QMenu* menu = nullptr;
  ASSERT_TRUE(ProcessEventsUntil([&] {
    for (QMenu* m : header->findChildren<QMenu*>(QStringLiteral("列菜单"))) {
      if (m->isVisible()) menu = m;
    }
    return menu != nullptr;
  }));
  EXPECT_FALSE(menu->actions()[kTitleColumn]->isEnabled());
  EXPECT_TRUE(menu->actions()[kNumberColumn]->isEnabled());
  menu->close();
}

TEST_F(ListViewTest, AnEmptyListHasNoFilterBarAndTheListAtItsDesignedPlace) {
  store.DeleteAllRows();
  ASSERT_TRUE(ProcessEventsUntil([&] { return window.VideoList()->rowCount() == 0; }));
  EXPECT_FALSE(window.ListFilterBar()->isVisible());
  EXPECT_EQ(List()->geometry().top(), 48);
  // A filter that hides every row keeps the bar, so that it can be undone.
  store.AppendRow(VideoRow{"1", "一", "https://v/1", ""}, PostMedia{});
  ASSERT_TRUE(ProcessEventsUntil([&] { return window.ListFilterBar()->isVisible(); }));
  ListFilter none;
  none.text = QStringLiteral("不在");
  window.ListFilterBar()->SetFilter(none);
  store.DeleteAllRows();
  ASSERT_TRUE(ProcessEventsUntil([&] { return window.VideoList()->rowCount() == 0; }));
  EXPECT_TRUE(window.ListFilterBar()->isVisible());
}

}  // namespace
}  // namespace tavrimo
