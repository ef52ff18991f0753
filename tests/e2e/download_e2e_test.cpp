// The download and preview roads end to end: "全部下载" and "视频预览" chosen from the list's popup menu of the
// real window, the files in today's folder, the boxes the program shows and the player window.
#include <QTemporaryDir>
#include <cstdio>

#include "e2e_app.h"
#include "fixtures/test_clip.h"
#include "fake_service/fake_video_service.h"
#include "ui/main_window.h"

namespace tavrimo::e2e {
namespace {

using fake::FakeUser;
using fake::FakeVideo;
using fake::FakeVideoService;
using fake::Fault;

class DownloadE2eTest : public E2eTest {
 protected:
  DownloadE2eTest() { usesDayFolder = true; }

  // Lists user through its short link and waits for its rows.
  void ListUser(const std::string& userId, const FakeUser& user) {
    service.AddUser(userId, user);
    TypeLinkAndClickStart(service.ShortLink(userId));
    ASSERT_TRUE(WaitForSettledRows(static_cast<int>(user.videos.size()))) << "rows: " << Store().RowCount();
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
  user.videos = {{"d1", "周末去海边看日落🌅 #旅行", 3, 1500000, ""},
                 {"d2", kBlankTitle, 3, 1200000, ""},
                 {"d3", "a/b:c*d?e", 3, 900000, ""},
                 {"d4", "猫咪的一天 🐱", 3, 1300000, ""},
                 {"d5", "城市夜景延时摄影", 3, 1100000, ""}};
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
  user.videos = {{"t1", "第一条", 3, 1000000, ""}, {"t2", "第二条", 3, 800000, ""}, {"t3", "第三条", 3, 600000, ""}};
  // The first body trickles for about a second, so the run is surely going when the second choice comes.
  Fault slow;
  slow.kind = Fault::Kind::kTrickle;
  slow.contentType = "video/mp4";
  slow.body = FakeVideoService::MediaBytes("t1", 1000000);
  slow.pieceBytes = 32768;
  slow.stallMs = 30;
  service.SetFault("/media/t1", slow);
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
  user.videos = {{"p1", "预览一号", 3, 30000, clip}, {"p2", kBlankTitle, 3, 30000, clip}};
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

  // No selected row: a player window with nothing to play and no caption, and the program goes on.
  SelectRow(-1);
  ASSERT_EQ(Store().SelectedRow(), -1);
  PlayerVisit none = PreviewAndClose(false);
  EXPECT_TRUE(none.opened);
  EXPECT_EQ(none.caption, "");
  EXPECT_EQ(none.url, "");
  EXPECT_EQ(Store().RowCount(), 2);
  EXPECT_TRUE(boxes->Seen().empty());
}

}  // namespace
}  // namespace tavrimo::e2e
