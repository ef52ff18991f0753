// Downloads a person steers, through the real window: saved posts skipped on the next run, a deleted file fetched
// again, two homepages' equal titles both kept, "停止下载" in the middle of a run, "下载选中" and the name template.
#include <QDateTime>
#include <QTableView>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e_app.h"
#include "fixtures/file_contents.h"
#include "fake_service/fake_video_service.h"
#include "ui/main_window.h"
#include "ui/video_list_model.h"
#include "ui/video_list_proxy.h"

namespace tavrimo::e2e {
namespace {

using fake::Fault;
using fake::VideoPost;

constexpr char kAlreadySaved[] = "已下载";
constexpr char kStopped[] = "已停止";

// Compares names first, then every file's bytes without printing them.
void ExpectTree(const std::map<std::string, std::string>& actual, const std::map<std::string, std::string>& expected) {
  ASSERT_EQ(Names(actual), Names(expected));
  for (const auto& [name, bytes] : expected) EXPECT_TRUE(actual.at(name) == bytes) << name << " differs";
}

class SteeredDownloadE2eTest : public E2eTest {
 protected:
  SteeredDownloadE2eTest() { usesDayFolder = true; }


  // Chooses item and waits until the run it starts has ended: its completion box seen and gone.
  std::string RunAndWait(const std::string& item, std::chrono::milliseconds limit = 60s) {
    const std::size_t before = boxes->Seen().size();
    ChooseMenuItem(item);
    std::string text;
    auto ended = [&] {
      std::vector<SeenBox> seen = boxes->Seen();
      for (std::size_t i = before; i < seen.size(); ++i) {
        if (seen[i].title == kDoneTitle && seen[i].goneMs >= 0) {
          text = seen[i].text;
          return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(ProcessEventsUntil(ended, limit)) << item << ": the run did not end with its box";
    EXPECT_TRUE(WaitForPoolStopped(30s));
    return text;
  }

  // Clicks the rows with Ctrl held, so that each is added to the selection.
  void SelectRows(const std::vector<int>& rows) {
    QTableView* list = Window().VideoListView();
    list->clearSelection();
    for (int row : rows) {
      QModelIndex cell = Window().ListProxy()->mapFromSource(Window().VideoList()->index(row, 1));
      list->scrollTo(cell);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->visualRect(cell).center());
    }
    ASSERT_TRUE(ProcessEventsUntil([&] { return Store().SelectedRows() == rows; }, 5s));
  }

  static std::string Bytes(const FakeVideo& video) { return FakeVideoService::MediaBytes(video.id, video.mediaSize); }
};

TEST_F(SteeredDownloadE2eTest, TheNextRunSkipsSavedPostsAndFetchesADeletedOneAgain) {
  FakeUser user;
  user.videos = {VideoPost("sk1", "第一条", 30000), VideoPost("sk2", "第二条", 31000), VideoPost("sk3", "第三条", 32000),
                 VideoPost("sk4", "第四条", 33000)};
  ListUser("5101", user);
  EXPECT_EQ(RunAndWait("全部下载"), "下载完成,一共下载了4个视频.");
  const std::map<std::string, std::string> saved = DayTreeFiles();
  ASSERT_EQ(saved.size(), 4u);

  // Listed again, every row says it is saved; the run fetches nothing and says what it skipped.
  ListUser("5101", user);
  EXPECT_EQ(Statuses(), std::vector<std::string>(4, kAlreadySaved));
  const int mediaBefore = service.MediaRequestsStarted();
  EXPECT_EQ(RunAndWait("全部下载"), "下载完成,一共下载了0个视频.\n跳过4个已下载的作品");
  EXPECT_EQ(service.MediaRequestsStarted(), mediaBefore);
  ExpectTree(DayTreeFiles(), saved);

  // One file deleted: only that post is fetched again, byte for byte.
  fs::remove(fs::path(DayFolder()) / "第三条.mp4");
  ListUser("5101", user);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{kAlreadySaved, kAlreadySaved, "", kAlreadySaved}));
  EXPECT_EQ(RunAndWait("全部下载"), "下载完成,一共下载了1个视频.\n跳过3个已下载的作品");
  EXPECT_EQ(service.MediaRequestsStarted(), mediaBefore + 1);
  ExpectTree(DayTreeFiles(), saved);
}

TEST_F(SteeredDownloadE2eTest, TwoHomepagesWithATitleInCommonKeepBothFiles) {
  FakeUser first;
  first.videos = {VideoPost("cm1", "同一个标题", 20000), VideoPost("cm2", kBlankTitle, 21000)};
  FakeUser second;
  second.videos = {VideoPost("cm3", "同一个标题", 22000), VideoPost("cm4", kBlankTitle, 23000)};
  ListUser("5201", first);
  EXPECT_EQ(RunAndWait("全部下载"), "下载完成,一共下载了2个视频.");
  ListUser("5202", second);
  EXPECT_EQ(RunAndWait("全部下载"), "下载完成,一共下载了2个视频.");
  const std::string blank = std::string(kBlankTitle) + kBlankTitleNote + "1";  // its index in the answer
  ExpectTree(DayTreeFiles(), {{"同一个标题.mp4", Bytes(first.videos[0])},
                           {blank + ".mp4", Bytes(first.videos[1])},
                           {"同一个标题 (2).mp4", Bytes(second.videos[0])},
                           {blank + " (2).mp4", Bytes(second.videos[1])}});
}

TEST_F(SteeredDownloadE2eTest, StopCutsTheRunningBodiesAndTheNextRunCompletesTheRest) {
  FakeUser user;
  for (int i = 1; i <= 6; ++i) user.videos.push_back(VideoPost("st" + std::to_string(i), "停" + std::to_string(i), 300000));
  ListUser("5301", user);
  // Row 3's body is held back until rows 1 and 2 (fast bodies) are saved: on a busy machine they could otherwise
  // still be coming in when the stop comes, or row 3 be over before they are. The hold gives up after 30 s.
  const auto released = std::make_shared<std::atomic<bool>>(false);
  // Rows 3 to 6 come slowly: 300 KB in pieces of 10 KB, 100 ms apart.
  for (int i = 3; i <= 6; ++i) {
    Fault slow;
    slow.kind = Fault::Kind::kTrickle;
    slow.contentType = "video/mp4";
    slow.body = Bytes(user.videos[static_cast<std::size_t>(i - 1)]);
    slow.pieceBytes = 10000;
    slow.stallMs = 100;
    if (i == 3) {
      slow.hold = [released] {
        for (int k = 0; k < 3000 && !*released; ++k) std::this_thread::sleep_for(10ms);
      };
    }
    service.SetFault("/media/st" + std::to_string(i), slow);
  }
  const std::size_t before = boxes->Seen().size();
  ChooseMenuItem("全部下载");
  const auto fastRowsSaved = [this] {
    return Store().CellText(0, kStatusColumn) == kSaved && Store().CellText(1, kStatusColumn) == kSaved;
  };
  const bool fastSaved = ProcessEventsUntil(fastRowsSaved, 30s);
  *released = true;
  ASSERT_TRUE(fastSaved) << "rows 1 and 2 were not saved";
  // Stopped while row 3's slow body (3 s in all) is part-way in.
  ASSERT_TRUE(ProcessEventsUntil([this] { return Store().Progress(2).done > 20000; }, 30s)) << "row 3 never came in";
  ChooseMenuItem("停止下载");
  ASSERT_TRUE(ProcessEventsUntil(
      [&] {
        auto seen = boxes->Seen();
        return seen.size() > before && seen.back().title == "下载已停止" && seen.back().goneMs >= 0;
      },
      30s));
  ASSERT_TRUE(WaitForPoolStopped(30s));
  // Every row is saved whole, stopped with nothing of it left, or never started; row 3 was cut.
  const std::vector<std::string> statuses = Statuses();
  EXPECT_EQ(statuses[2], kStopped);
  const std::map<std::string, std::string> files = DayTreeFiles();
  for (const auto& [name, bytes] : files) {
    EXPECT_NE(name.front(), '.') << "a temporary file was left: " << name;
  }
  int savedFirst = 0;
  for (int i = 1; i <= 6; ++i) {
    const std::string& status = statuses[static_cast<std::size_t>(i - 1)];
    const std::string name = "停" + std::to_string(i) + ".mp4";
    SCOPED_TRACE(name + " " + status);
    EXPECT_TRUE(status == kSaved || status == kStopped || status.empty());
    if (status == kSaved) {
      ++savedFirst;
      EXPECT_TRUE(files.count(name) == 1 && files.at(name) == Bytes(user.videos[static_cast<std::size_t>(i - 1)]));
    } else {
      EXPECT_EQ(files.count(name), 0u);
    }
  }
  EXPECT_EQ(static_cast<int>(files.size()), savedFirst);
  EXPECT_EQ(boxes->Seen().back().text, "下载已停止,已下载了" + std::to_string(savedFirst) + "个视频.");

  // Rows saved before the stop stay saved; the next run's box then always has its skipped line.
  ASSERT_GE(savedFirst, 2);

  service.ClearFaults();
  EXPECT_EQ(RunAndWait("全部下载"), "下载完成,一共下载了" + std::to_string(6 - savedFirst) + "个视频.\n跳过" +
                                        std::to_string(savedFirst) + "个已下载的作品");
  std::map<std::string, std::string> expected;
  for (int i = 1; i <= 6; ++i) expected["停" + std::to_string(i) + ".mp4"] = Bytes(user.videos[static_cast<std::size_t>(i - 1)]);
  ExpectTree(DayTreeFiles(), expected);
}

TEST_F(SteeredDownloadE2eTest, DownloadSelectedSavesExactlyTheSelectedRows) {
  FakeUser user;
  for (int i = 1; i <= 6; ++i) user.videos.push_back(VideoPost("se" + std::to_string(i), "选" + std::to_string(i), 20000));
  ListUser("5401", user);
  SelectRows({1, 3, 4});
  EXPECT_EQ(RunAndWait("下载选中"), "下载完成,一共下载了3个视频.");
  ExpectTree(DayTreeFiles(), {{"选2.mp4", Bytes(user.videos[1])},
                           {"选4.mp4", Bytes(user.videos[3])},
                           {"选5.mp4", Bytes(user.videos[4])}});
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"", kSaved, "", kSaved, kSaved, ""}));
}

TEST_F(SteeredDownloadE2eTest, TheTemplateMakesAFolderPerAuthorAndDatedNames) {
  DownloadSettings settings;
  settings.nameTemplate = "{author}/{date}_{title}";
  UseDownloadSettings(settings);
  FakeUser user;
  user.generation = fake::Generation::kToday;  // today's answers carry the author and the post's time
  user.nickname = "旅行/作者";                 // a slash in a name never adds a level
  user.videos = {VideoPost("tp1", "海边", 20000), VideoPost("tp2", "山里", 21000)};
  ListUser("MS4wLjABAAAAc3RlZXJlZC10ZW1wbGF0ZQ", user);
  EXPECT_EQ(RunAndWait("全部下载"), "下载完成,一共下载了2个视频.");
  std::map<std::string, std::string> expected;
  for (int row = 0; row < 2; ++row) {
    const QString date = QDateTime::fromSecsSinceEpoch(Store().RowMedia(row).createTime).toString("yyyyMMdd");
    ASSERT_EQ(date.size(), 8);
    expected["旅行作者/" + date.toStdString() + "_" + *user.videos[static_cast<std::size_t>(row)].title + ".mp4"] =
        Bytes(user.videos[static_cast<std::size_t>(row)]);
  }
  ExpectTree(DayTreeFiles(), expected);
}

}  // namespace
}  // namespace tavrimo::e2e
