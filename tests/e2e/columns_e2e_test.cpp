// The list a person sorts and filters, end to end with the real browser against today's fake: the post's columns,
// a sort by date, a filter of a date range and "图集", "下载筛选结果" saving exactly the rows shown, and "导出列表"
// read back by Python's csv and json modules.
#include <QDateTime>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "e2e_app.h"
#include "export/list_export.h"
#include "fake_service/fake_video_service.h"
#include "fixtures/file_contents.h"
#include "ui/filter_bar.h"
#include "ui/main_window.h"
#include "ui/video_list_model.h"
#include "ui/video_list_proxy.h"

namespace tavrimo::e2e {
namespace {


// Lists a homepage of generated posts once, then sorts, filters, downloads and exports that one
// list, each stage resting on the state the one before left. Expected rows are model rows, which
// are also positions in user.videos, so what the view shows is compared only after mapping through
// the proxy. A Python script reads the exports back and prints fields as hex, and the test builds
// the same text from the store and the fake's data. The filter stays set to the end, so the export
// runs while rows are hidden.
constexpr int kDateColumn = kFirstPostColumn + static_cast<int>(PostColumn::kDate);

// Days are counted in the machine's time zone: 1700000000 is 14 November 2023 in UTC but 15
// November in UTC+8. The filter's limits and the expected rows both go through here, so they agree
// wherever the test runs.
QDate LocalDay(std::int64_t seconds) { return QDateTime::fromSecsSinceEpoch(seconds).date(); }

// Two lowercase digits a byte, so a field with commas, quotes, line breaks or spaces becomes one
// word without spaces and can be compared within a line; "图" gives e59bbe.
std::string Hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  // The unsigned type matters: as a signed char, 0xe5 would be negative and c >> 4 would index
  // before the table instead of giving 14, the digit e.
  for (unsigned char c : text) hex += {digits[c >> 4], digits[c & 15]};
  return hex;
}

// What read_export.py printed of the file; empty with ok false when Python refused it.
std::vector<std::string> ReadBack(const std::string& path, bool& ok) {
  const std::string command = "python3 '" TAVRIMO_READ_EXPORT_SCRIPT "' '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  if (pipe != nullptr) {
    char buffer[4096];
    // Reads until the script closes its output; if the pipe were left full, the script would block
    // and pclose would wait for it forever.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  }
  ok = pipe != nullptr && pclose(pipe) == 0;
  std::vector<std::string> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

class ColumnsE2eTest : public E2eTest {
 protected:
  ColumnsE2eTest() { usesDayFolder = true; }

  QTableView* List() { return Window().VideoListView(); }
  // Model rows in the order the view shows them, without the rows the filter hides; three posts
  // sorted oldest first give {2, 1, 0}.
  std::vector<int> ViewOrder() {
    std::vector<int> rows;
    VideoListProxy* proxy = Window().ListProxy();
    for (int row = 0; row < proxy->rowCount(); ++row) rows.push_back(proxy->mapToSource(proxy->index(row, 0)).row());
    return rows;
  }
  // Chooses item and waits for the run's completion box to come and go; its text.
  std::string RunAndWait(const std::string& item) {
    const std::size_t before = boxes->Seen().size();
    ChooseMenuItem(item);
    std::string text;
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a timeout
    // the text is empty, and the caller's check for its opening words fails too.
    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
          std::vector<SeenBox> seen = boxes->Seen();
          for (std::size_t i = before; i < seen.size(); ++i) {
            if (seen[i].title == kDoneTitle && seen[i].goneMs >= 0) text = seen[i].text;
          }
          return !text.empty();
        },
        90s));
    return text;
  }
  // Exports the list to path and waits for its end.
  bool ExportTo(const std::string& path) {
    // The spy has to exist before the export starts, or an end signalled during the call itself
    // would be missed and the wait would run its full 30 s.
    QSignalSpy ended(&Window(), &MainWindow::ExportEnded);
    Window().ExportListTo(QString::fromStdString(path));
    if (!ProcessEventsUntil([&] { return !ended.isEmpty(); }, 30s)) return false;
    return ended.first().at(0).toBool();
  }
};

TEST_F(ColumnsE2eTest, ListedSortedFilteredDownloadedAndExported) {
  const FakeUser user = fake::DemoUserToday(20000);
  ListUser(fake::kDemoSecUidToday, user);
  const int count = static_cast<int>(user.videos.size());
  ASSERT_EQ(Store().RowCount(), count);

  // The post's columns hold what the fake sent.
  std::vector<std::int64_t> times;
  for (int row = 0; row < count; ++row) {
    const PostMedia media = Store().RowMedia(row);
    const FakeVideo& video = user.videos[static_cast<std::size_t>(row)];
    const auto index = static_cast<std::size_t>(row);
    times.push_back(media.createTime);
    EXPECT_EQ(media.details.likes, FakeVideoService::NumbersOf(index).likes) << row;
    EXPECT_EQ(media.details.durationMs, video.imageCount > 0 ? 0 : FakeVideoService::DurationMsOf(index)) << row;
    EXPECT_EQ(media.details.link, std::string("https://www.douyin.com/") + (video.imageCount > 0 ? "note/" : "video/") +
                                      video.id) << row;
    const QModelIndex shown = Window().ListProxy()->mapFromSource(Window().VideoList()->index(row, kDateColumn));
    EXPECT_EQ(shown.data().toString().toStdString(), PostDateText(media.createTime)) << row;
    EXPECT_EQ(shown.siblingAtColumn(kDateColumn + 1).data().toString().toStdString(),
              video.imageCount > 0 ? "图集" : "视频") << row;
  }

  // A click on "发布时间" sorts by the date: the oldest first, or the newest when the header says descending.
  QHeaderView* header = List()->horizontalHeader();
  // A section scrolled out of sight lies outside the viewport, where the click would miss it. The
  // 10 pixels below keep the click off the section's edge, where a press can start a resize.
  List()->scrollTo(List()->model()->index(0, kDateColumn));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(kDateColumn) + 10, header->height() / 2));
  ASSERT_EQ(header->sortIndicatorSection(), kDateColumn);
  if (header->sortIndicatorOrder() != Qt::AscendingOrder) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(kDateColumn) + 10, header->height() / 2));
  }
  std::vector<int> oldestFirst(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) oldestFirst[static_cast<std::size_t>(k)] = count - 1 - k;
  EXPECT_EQ(ViewOrder(), oldestFirst) << "the homepage lists newest first";

  // A date range and "图集": exactly the image posts of those days are shown.
  const QDate from = LocalDay(times[30]);
  const QDate to = LocalDay(times[6]);
  std::vector<int> expected;
  for (int row = 0; row < count; ++row) {
    const QDate day = LocalDay(times[static_cast<std::size_t>(row)]);
    if (day >= from && day <= to && user.videos[static_cast<std::size_t>(row)].imageCount > 0) expected.push_back(row);
  }
  ASSERT_GE(expected.size(), 3u);
  ASSERT_LT(expected.size(), 7u) << "the range leaves some image posts out";
  ListFilter filter;
  filter.from = from;
  filter.to = to;
  filter.kind = ListFilter::Kind::kImages;
  Window().ListFilterBar()->SetFilter(filter);
  // ShownRows() is expected in model order whatever the sort, while ViewOrder() follows the sort:
  // matches {8, 14, 20} would be shown as {20, 14, 8}.
  EXPECT_EQ(Window().ShownRows(), expected);
  std::vector<int> shownOldestFirst(expected.rbegin(), expected.rend());
  EXPECT_EQ(ViewOrder(), shownOldestFirst) << "still sorted by date";
  EXPECT_EQ(Window().ShownRowCount(), static_cast<int>(expected.size()));
  EXPECT_EQ(Window().TotalRowCount(), count);

  // "下载筛选结果" saves exactly those posts' images, byte for byte, and nothing else.
  const int mediaBefore = service.MediaRequestsStarted();
  const std::string done = RunAndWait("下载筛选结果");
  EXPECT_EQ(done.rfind("下载完成", 0), 0u) << done;
  // Contents are compared without names, and sorting both lists makes the order of saving
  // irrelevant while a missing, extra or doubled file still shows.
  std::vector<std::string> saved;
  for (const auto& [name, bytes] : DayTreeFiles()) saved.push_back(bytes);
  std::vector<std::string> images;
  for (int row : expected) {
    const FakeVideo& video = user.videos[static_cast<std::size_t>(row)];
    for (int n = 1; n <= video.imageCount; ++n) images.push_back(FakeVideoService::ImageBytes(video.id, n));
  }
  std::sort(saved.begin(), saved.end());
  std::sort(images.begin(), images.end());
  EXPECT_EQ(saved.size(), images.size());
  EXPECT_TRUE(saved == images) << "the saved files are not exactly the shown posts' images";
  EXPECT_EQ(service.MediaRequestsStarted(), mediaBefore) << "no video was fetched";
  for (int row = 0; row < count; ++row) {
    const bool shown = std::find(expected.begin(), expected.end(), row) != expected.end();
    EXPECT_EQ(Store().CellText(row, kStatusColumn) == kSaved, shown) << row;
  }

  // "导出列表": the CSV reads back into the list's rows and columns, the JSON Lines parse, one object a row.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string csv = folder.filePath(QStringLiteral("作品列表.csv")).toStdString();
  const std::string jsonl = folder.filePath(QStringLiteral("作品列表.jsonl")).toStdString();
  ASSERT_TRUE(ExportTo(csv));
  ASSERT_TRUE(ExportTo(jsonl));
  bool ok = false;
  const std::vector<std::string> records = ReadBack(csv, ok);
  ASSERT_TRUE(ok) << "python's csv module refused the export";
  ASSERT_EQ(records.size(), static_cast<std::size_t>(count) + 1) << "every row, hidden ones too, and the header";
  std::string headers;
  for (const Text& name : ExportHeaders()) headers += (headers.empty() ? "" : " ") + Hex(name);
  EXPECT_EQ(records[0], headers);
  for (int row = 0; row < count; ++row) {
    const VideoRow cells = Store().Row(row);
    const PostMedia media = Store().RowMedia(row);
    std::vector<std::string> fields = {cells.number, cells.title, cells.downloadAddress, cells.status,
                                       PostDateText(media.createTime),
                                       user.videos[static_cast<std::size_t>(row)].imageCount > 0 ? "图集" : "视频",
                                       DurationText(media.details.durationMs), std::to_string(media.details.likes),
                                       media.details.link};
    std::string line;
    // An empty field still takes its place, leaving two spaces in a row: "1", "", "x" give "31
    // 78". The first field must not be empty, since the separator depends on line having text
    // already.
    for (const std::string& field : fields) line += (line.empty() ? "" : " ") + Hex(field);
    EXPECT_EQ(records[static_cast<std::size_t>(row) + 1], line) << row;
  }
  const std::vector<std::string> objects = ReadBack(jsonl, ok);
  ASSERT_TRUE(ok) << "a JSON line did not parse";
  ASSERT_EQ(objects.size(), static_cast<std::size_t>(count));
  for (int row = 0; row < count; ++row) {
    const std::string object = objects[static_cast<std::size_t>(row)] + " ";  // each member ends in a space
    // The closing space makes the whole value match, not just its beginning: id "a1" is sought as
    // "id=6131 ", which "id=613132 " for "a12" does not contain.
    EXPECT_NE(object.find("title=" + Hex(Store().CellText(row, kTitleColumn)) + " "), std::string::npos) << row;
    EXPECT_NE(object.find("id=" + Hex(user.videos[static_cast<std::size_t>(row)].id) + " "), std::string::npos) << row;
  }
}

}  // namespace
}  // namespace tavrimo::e2e
