// The download and preview roads end to end: "全部下载" and "视频预览" chosen from the list's popup menu of the
// real window, the files in today's folder, the boxes the program shows, the progress bar and the player window.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>

#include "e2e_app.h"
#include "fixtures/process_group.h"
#include "fixtures/test_clip.h"
#include "fake_service/fake_video_service.h"
#include "ui/main_window.h"
#include "ui/player_window.h"
#include "ui/video_list_model.h"

namespace tavrimo::e2e {
namespace {

using fake::Fault;
using fake::VideoPost;

class DownloadE2eTest : public E2eTest {
 protected:
  DownloadE2eTest() { usesDayFolder = true; }
  // One body at a time, as "同时下载数" 1 gives: these runs check that no two bodies ever overlap.
  void SetUp() override {
    E2eTest::SetUp();
    UseDownloadSettings(OneBodyAtATime());
  }

  // A media body of the video's bytes sent in pieces, pauseMs apart.
  static Fault Trickle(const std::string& id, std::size_t size, std::size_t pieceBytes, int pauseMs) {
    Fault slow;
    slow.kind = Fault::Kind::kTrickle;
    slow.contentType = "video/mp4";
    slow.body = FakeVideoService::MediaBytes(id, size);
    slow.pieceBytes = pieceBytes;
    slow.stallMs = pauseMs;
    return slow;
  }

  // What today's folder must hold: each video's bytes under its name.
  static std::map<std::string, std::string> Saved(const std::vector<std::pair<std::string, FakeVideo>>& files) {
    std::map<std::string, std::string> expected;
    for (const auto& [name, video] : files) expected[name] = FakeVideoService::MediaBytes(video.id, video.mediaSize);
    return expected;
  }
};

TEST_F(DownloadE2eTest, DownloadAllSavesEveryVideoOneAtATimeAndItsBoxClosesByItself) {
  FakeUser user;
  user.videos = {VideoPost("d1", "周末去海边看日落🌅 #旅行", 1500000),
                 VideoPost("d2", kBlankTitle, 1200000),
                 VideoPost("d3", "a/b:c*d?e", 900000),
                 VideoPost("d4", "猫咪的一天 🐱", 1300000),
                 VideoPost("d5", "城市夜景延时摄影", 1100000)};
  ListUser("2001", user);
  // The completion box is left to close by itself; any other box is closed at once.
  boxes->SetPolicy([](const SeenBox& box) { return box.title != kDoneTitle; });

  ASSERT_TRUE(DownloadAllAndWait(60s)) << "the run did not end with its box";

  EXPECT_EQ(Statuses(), std::vector<std::string>(5, kSaved));
  EXPECT_EQ(DayFiles(), Saved({{"周末去海边看日落🌅 #旅行.mp4", user.videos[0]},
                               {std::string(kBlankTitle) + kBlankTitleNote + "1.mp4", user.videos[1]},
                               {"abcde.mp4", user.videos[2]},
                               {"猫咪的一天 🐱.mp4", user.videos[3]},
                               {"城市夜景延时摄影.mp4", user.videos[4]}}));
  EXPECT_EQ(service.MediaRequestsStarted(), 5);
  EXPECT_EQ(service.MaxConcurrentMedia(), 1) << "two video bodies were downloading at once";

  std::vector<SeenBox> done = boxes->WithPrefix(kDonePrefix);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].text, "下载完成,一共下载了5个视频.");
  EXPECT_EQ(done[0].title, kDoneTitle);
  const qint64 openMs = done[0].goneMs - done[0].shownMs;
  EXPECT_GE(openMs, 4500) << "closed before its 5 seconds";
  EXPECT_LE(openMs, 10000) << "did not close by itself";
  EXPECT_EQ(boxes->Seen().size(), 1u) << "no other box";
}

TEST_F(DownloadE2eTest, DownloadAllChosenTwiceQuicklyIsRefusedOnceAndTheFirstRunCompletes) {
  FakeUser user;
  user.videos = {VideoPost("t1", "第一条", 1000000), VideoPost("t2", "第二条", 800000),
                 VideoPost("t3", "第三条", 600000)};
  // The first body trickles for about a second, so the run is surely going when the second choice comes.
  service.SetFault("/media/t1", Trickle("t1", 1000000, 32768, 30));
  ListUser("2002", user);

  ChooseMenuItem("全部下载");
  ChooseMenuItem("全部下载");
  ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes->WithPrefix(kDonePrefix).empty() && !boxes->AnyOpen(); }, 60s));
  ASSERT_TRUE(WaitForPoolStopped(10s));

  std::vector<SeenBox> refused = boxes->WithText(kPoolRefused);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].title, "友情提醒");
  std::vector<SeenBox> done = boxes->WithPrefix(kDonePrefix);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].text, "下载完成,一共下载了3个视频.");
  EXPECT_LT(refused[0].shownMs, done[0].shownMs) << "the refusal came while the first run went on";
  EXPECT_EQ(Statuses(), std::vector<std::string>(3, kSaved));
  EXPECT_EQ(DayFiles(), Saved({{"第一条.mp4", user.videos[0]}, {"第二条.mp4", user.videos[1]},
                               {"第三条.mp4", user.videos[2]}}));
  EXPECT_EQ(service.MediaRequestsStarted(), 3) << "the refused run downloaded nothing";
  EXPECT_EQ(service.MaxConcurrentMedia(), 1);
}

using PreviewE2eTest = DownloadE2eTest;

TEST_F(PreviewE2eTest, PreviewPlaysTheSelectedRowsRedirectTargetInAModalPlayerWindow) {
  QTemporaryDir directory;
  ASSERT_TRUE(directory.isValid());
  const std::string clip = tavrimo::testing::MakeTestClip(directory.path().toStdString());
  if (clip.empty()) GTEST_SKIP() << "ffmpeg is missing or could not make the test clip, so nothing could play";
  FakeUser user;
  user.videos = {VideoPost("p1", "预览一号", 30000), VideoPost("p2", kBlankTitle, 30000)};
  for (FakeVideo& video : user.videos) video.mediaFile = clip;
  ListUser("2003", user);

  SelectRow(0);
  ASSERT_EQ(Store().SelectedRow(), 0);
  PlayerVisit first = PreviewAndClose(!clip.empty());
  EXPECT_TRUE(first.modal);
  EXPECT_TRUE(first.overMainWindow);
  EXPECT_EQ(first.caption, "预览一号");
  EXPECT_EQ(first.url, service.MediaAddress("p1"));
  EXPECT_EQ(first.source, service.MediaAddress("p1"));
  if (clip.empty()) {
    std::printf("ffmpeg is missing: the player's media state was not checked\n");
  } else {
    EXPECT_TRUE(first.mediaReady) << "media statuses " << first.statuses << " error " << first.error;
    EXPECT_EQ(first.error, "");
  }

  SelectRow(1);
  ASSERT_EQ(Store().SelectedRow(), 1);
  PlayerVisit second = PreviewAndClose(!clip.empty());
  EXPECT_EQ(second.caption, std::string(kBlankTitle) + kBlankTitleNote + "1");
  EXPECT_EQ(second.url, service.MediaAddress("p2"));
  EXPECT_EQ(second.source, service.MediaAddress("p2"));
  if (!clip.empty()) {
    EXPECT_TRUE(second.mediaReady) << "media statuses " << second.statuses;
  }
  EXPECT_EQ(RequestsTo("/play/", "video_id=p1"), 1);
  EXPECT_EQ(RequestsTo("/play/", "video_id=p2"), 1);

  // No selected row: "视频预览" is greyed out, a click on it opens no empty player, and the program goes on.
  SelectRow(-1);
  ASSERT_EQ(Store().SelectedRow(), -1);
  ASSERT_TRUE(TriggerGreyedMenuItem("视频预览"));
  EXPECT_FALSE(ProcessEventsUntil([] { return VisibleTopLevel<PlayerWindow>() != nullptr; }, 1s))
      << "an empty player window opened";
  EXPECT_EQ(Store().RowCount(), 2);
  EXPECT_TRUE(boxes->Seen().empty());
}

using fixtures::PeakRssKib;
using fixtures::ResetPeakRss;

// Today's media: play addresses that answer with the video itself, media servers that want the homepage's Referer
// and a browser's agent, a failing first address, image posts, the progress bar and a body larger than memory
// should ever hold.
class MediaE2eTest : public DownloadE2eTest {
 protected:  // The url_list the fake serves for a video, in order.
  std::vector<Text> UrlList(const std::string& id, const std::string& second) const {
    return {service.BaseUrl() + "/play/?video_id=" + id + "&line=1", second,
            service.BaseUrl() + "/play/?video_id=" + id + "&line=3"};
  }
  QVariant StatusProgress(int row) {
    VideoListModel* model = Window().VideoList();
    return model->data(model->index(row, kStatusColumn), VideoListModel::kProgressPermilleRole);
  }
};

TEST_F(MediaE2eTest, DirectGuardedAndFailedOverAddressesAreSaved) {
  FakeUser user;
  user.videos = {VideoPost("x1", "直接的", 400000), VideoPost("x2", "第一个地址坏了", 500000),
                 VideoPost("x3", "跳转的", 300000)};
  service.SetMediaGuard(true);
  service.SetPlayAddress("x1", service.DirectPlayAddress("x1"));
  service.SetPlayAddress("x2", service.OwnPlayAddress("x2"));
  Fault refused;
  refused.status = 403;
  service.SetFault("/play/x2", refused);
  ListUser("3001", user);
  // The post behind each row, as the listing records it from the answer's url_list.
  Store().SetRowMedia(0, {PostMedia::Kind::kVideo, "x1", UrlList("x1", service.DirectPlayAddress("x1")), {}});
  Store().SetRowMedia(1, {PostMedia::Kind::kVideo, "x2", UrlList("x2", service.OwnPlayAddress("x2")), {}});
  Store().SetRowMedia(2, {PostMedia::Kind::kVideo, "x3", UrlList("x3", service.PlayAddress("x3")), {}});

  ASSERT_TRUE(DownloadAllAndWait(60s));
  EXPECT_EQ(Statuses(), std::vector<std::string>(3, kSaved));
  const std::map<std::string, std::string> expected = {
      {"直接的.mp4", FakeVideoService::MediaBytes("x1", 400000)},
      {"第一个地址坏了.mp4", FakeVideoService::MediaBytes("x2", 500000)},
      {"跳转的.mp4", FakeVideoService::MediaBytes("x3", 300000)}};
  EXPECT_TRUE(DayFiles() == expected) << DayFiles().size() << " files";
  EXPECT_EQ(service.GuardRefusals(), 0) << "a media request went without the site's Referer or a browser agent";
  EXPECT_EQ(RequestsTo("/play/x2"), 1);
  EXPECT_EQ(RequestsTo("/play/", "line=1&video_id=x2"), 1) << "the next address was not tried";
  EXPECT_EQ(boxes->WithText("下载完成,一共下载了3个视频.").size(), 1u);
}

TEST_F(MediaE2eTest, ImagePostSavesItsThreeImages) {
  FakeUser user;
  FakeVideo post = VideoPost("im1", "三张图", 10);
  post.imageCount = 3;
  user.videos = {post, VideoPost("iv1", "一个视频", 20000)};
  ListUser("3002", user);
  // The listing marks an image post with its images' JPEG addresses.
  std::vector<Text> images;
  for (int n = 1; n <= 3; ++n) images.push_back(service.ImageAddress("im1", n));
  Store().SetRowMedia(0, {PostMedia::Kind::kImages, "im1", {}, images});

  ASSERT_TRUE(DownloadAllAndWait(60s));
  EXPECT_EQ(Statuses(), std::vector<std::string>(2, kSaved));
  const std::map<std::string, std::string> expected = {
      {"三张图_1.jpg", FakeVideoService::ImageBytes("im1", 1)},
      {"三张图_2.jpg", FakeVideoService::ImageBytes("im1", 2)},
      {"三张图_3.jpg", FakeVideoService::ImageBytes("im1", 3)},
      {"一个视频.mp4", FakeVideoService::MediaBytes("iv1", 20000)}};
  EXPECT_TRUE(DayFiles() == expected) << DayFiles().size() << " files";
  EXPECT_EQ(service.ImageRequests(), 3);
  EXPECT_EQ(boxes->WithText("下载完成,一共下载了1个视频，3张图片.").size(), 1u) << "the images count apart";
}

TEST_F(MediaE2eTest, ProgressBarMovesWhileTheBodyComesIn) {
  FakeUser user;
  user.videos = {VideoPost("pg1", "慢慢来", 1500000), VideoPost("pg2", "第二个", 100000)};
  service.SetFault("/media/pg1", Trickle("pg1", 1500000, 30000, 40));
  ListUser("3003", user);
  boxes->SetPolicy([](const SeenBox&) { return true; });
  ChooseMenuItem("全部下载");

  int first = -1;
  ASSERT_TRUE(ProcessEventsUntil([&] {
    QVariant value = StatusProgress(0);
    if (value.isValid() && value.toInt() > 0) first = value.toInt();
    return first > 0;
  }, 30s)) << "no progress shown";
  EXPECT_EQ(Rows()[0].status, "正在下载!") << "the status text stays as it is";
  int second = -1;
  ASSERT_TRUE(ProcessEventsUntil([&] {
    QVariant value = StatusProgress(0);
    second = value.isValid() ? value.toInt() : -1;
    return second > first;
  }, 30s)) << "the bar did not move from " << first;
  EXPECT_LT(second, 1000);
  // Rows ended of the run: the short second body may come in before or after the trickling first one.
  const std::string title = Window().windowTitle().toStdString();
  EXPECT_TRUE(title == "TavrimoV1.0 - 0/2" || title == "TavrimoV1.0 - 1/2") << title;
  const char* shot = std::getenv("TAVRIMO_PROGRESS_SCREENSHOT");
  if (shot != nullptr) Window().grab().save(QString::fromLocal8Bit(shot));

  ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes->WithPrefix(kDonePrefix).empty(); }, 60s));
  ASSERT_TRUE(WaitForPoolStopped(10s));
  EXPECT_FALSE(StatusProgress(0).isValid()) << "the bar stays after the row ended";
  EXPECT_EQ(Statuses(), std::vector<std::string>(2, kSaved));
  ASSERT_TRUE(ProcessEventsUntil([&] { return Window().windowTitle() == kProgramCaption; }, 10s))
      << Window().windowTitle().toStdString();
}

// A sanity check of memory, not a timing: a 1 GiB body goes to disk without the process holding it.
TEST_F(MediaE2eTest, OneGibibyteBodyIsSavedWithABoundedHeap) {
  constexpr std::size_t kSize = std::size_t{1} << 30;
  FakeUser user;
  user.videos = {VideoPost("big1", "很大的视频", kSize)};
  ListUser("3004", user);
  ResetPeakRss();
  const long before = PeakRssKib();
  ASSERT_GT(before, 0);
  ASSERT_TRUE(DownloadAllAndWait(300s));
  const long growthMib = (PeakRssKib() - before) / 1024;
  EXPECT_EQ(Statuses(), std::vector<std::string>{kSaved});
  const std::string path = DayFolder() + "/很大的视频.mp4";
  std::ifstream file(path, std::ios::binary);
  std::string head(1 << 20, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  EXPECT_TRUE(head == FakeVideoService::MediaBytes("big1", head.size()));
  file.seekg(0, std::ios::end);
  EXPECT_EQ(static_cast<std::size_t>(file.tellg()), kSize);
  std::printf("media.big_body: 1 GiB saved, peak RSS growth %ld MiB\n", growthMib);
  EXPECT_LE(growthMib, 128) << "the body was held in memory";
}

}  // namespace
}  // namespace tavrimo::e2e
