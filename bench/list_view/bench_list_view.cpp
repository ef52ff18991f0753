// How long the list of 10,000 rows takes to answer a filter keystroke and a sort, each until the list is redrawn.
//
// The main window (1000x700, offscreen) shows 10,000 rows of posts with varied titles, dates, kinds, durations and
// likes. A keystroke is one key typed into the filter bar's title box (the filter applied on every change) followed
// by a repaint of the list's viewport; the keys type "视频 第12" and then take it back, one by one, so that each narrows
// or widens the rows shown. A sort is one sortByColumn of a column, then the same repaint; every sortable column in
// both orders, each from the listed order.
//
//   QT_QPA_PLATFORM=offscreen bench_list_view
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/filter_bar.h"
#include "ui/main_window.h"
#include "ui/video_list_model.h"
#include "ui/video_list_proxy.h"

namespace {

using namespace tavrimo;

constexpr int kRows = 10000;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double Timed(QTableView* list, const std::function<void()>& step) {
  QElapsedTimer timer;
  timer.start();
  step();
  list->viewport()->repaint();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  VideoListStore store;
  const char* words[] = {"视频", "图集", "旅行", "Sunset", "美食", "city"};
  for (int k = 0; k < kRows; ++k) {
    PostMedia media;
    media.postId = std::to_string(7000000 + k);
    media.kind = k % 4 == 1 ? PostMedia::Kind::kImages : PostMedia::Kind::kVideo;
    if (k % 8 == 5) media.kind = PostMedia::Kind::kImages, media.imageClips = {"https://c/" + std::to_string(k)};
    media.createTime = 1718000000 - static_cast<std::int64_t>(k) * 25200;
    media.details.durationMs = media.kind == PostMedia::Kind::kVideo ? (k * 7919 % 600) * 1000 : 0;
    media.details.likes = (k * 104729) % 100000;
    const std::string title = std::string(words[k % 6]) + " 第" + std::to_string(k + 1) + "个作品 " + words[(k / 6) % 6];
    store.AppendRow(VideoRow{std::to_string(k + 1), title, "https://v/" + media.postId, ""}, media);
  }
  MainWindow window(store);
  window.show();
  window.resize(1000, 700);
  QElapsedTimer wait;
  wait.start();
  while (window.VideoList()->rowCount() < kRows && wait.elapsed() < 60000) QApplication::processEvents();
  QApplication::processEvents();
  QTableView* list = window.VideoListView();
  QLineEdit* text = window.ListFilterBar()->TextEdit();
  text->setFocus();

  if (window.VideoList()->rowCount() != kRows || window.ShownRowCount() != kRows) {
    std::fprintf(stderr, "the list shows %d of %d rows, not %d\n", window.ShownRowCount(), window.VideoList()->rowCount(),
                 kRows);
    return 1;
  }
  std::vector<double> keys;
  std::vector<int> shown;
  const QString typed = QStringLiteral("视频 第12");
  for (int round = 0; round < 3; ++round) {
    // A key event carrying its text, as an input method hands a Chinese letter to the box.
    for (QChar c : typed) {
      keys.push_back(Timed(list, [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(text, &press);
      }));
      if (round == 0) shown.push_back(window.ShownRowCount());
    }
    for (int k = 0; k < typed.size(); ++k) keys.push_back(Timed(list, [&] { QTest::keyClick(text, Qt::Key_Backspace); }));
  }
  std::printf("rows shown as \"%s\" is typed:", typed.toUtf8().constData());
  for (int n : shown) std::printf(" %d", n);
  std::printf("\n");
  std::printf("filter keystroke, %d rows: median %.1f ms, longest %.1f ms (%zu keys)\n", kRows, Median(keys),
              *std::max_element(keys.begin(), keys.end()), keys.size());

  const struct {
    int column;
    const char* name;
  } columns[] = {{kNumberColumn, "number"},         {kTitleColumn, "title"},          {kStatusColumn, "status"},
                 {kFirstPostColumn + 0, "date"},    {kFirstPostColumn + 1, "kind"},   {kFirstPostColumn + 2, "duration"},
                 {kFirstPostColumn + 3, "likes"}};
  double longest = 0;
  for (const auto& c : columns) {
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      list->sortByColumn(kNumberColumn, Qt::AscendingOrder);
      QApplication::processEvents();
      const double ms = Timed(list, [&] { list->sortByColumn(c.column, order); });
      longest = std::max(longest, ms);
      const int top = window.ListProxy()->mapToSource(window.ListProxy()->index(0, 0)).row();
      std::printf("sort by %-8s %s: %.1f ms (top row: list row %d)\n", c.name,
                  order == Qt::AscendingOrder ? "ascending " : "descending", ms, top);
    }
  }
  std::printf("sort, %d rows: longest %.1f ms\n", kRows, longest);
  return 0;
}
