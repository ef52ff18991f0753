// The download engine through the real window: the quality a person chose, live-photo clips beside their images,
// a body cut off and resumed, failures that pass tried again (and a 404 not), and how many bodies run at once.
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "e2e_app.h"
#include "fixtures/file_contents.h"
#include "fake_service/fake_video_service.h"
#include "ui/main_window.h"

namespace tavrimo::e2e {
namespace {

using fake::Fault;
using fake::Generation;
using fake::VideoPost;

// Runs downloads from the window's menu against the fake server and judges them from both ends:
// the files in the day folder and the status column on one side, the server's counts of requests,
// bytes and bodies in flight on the other. A test lists its posts, sets the faults, rate or
// settings it needs, and only then starts the run, which returns after its box has closed and the
// pool has stopped. A second run needs the earlier files removed and the homepage listed again.
class DownloadEngineE2eTest : public E2eTest {
 protected:
  DownloadEngineE2eTest() { usesDayFolder = true; }
  // Fields not set here keep DownloadSettings' own defaults; a call without quality also puts back
  // the best H.264.
  void Settings(int simultaneous, VideoQuality quality = VideoQuality::kBestH264) {
    DownloadSettings settings;
    settings.simultaneousDownloads = simultaneous;
    settings.quality = quality;
    UseDownloadSettings(settings);
  }
  // Chooses "全部下载" and waits for the run's end; every status row 0 showed on the way is added to seen.
  bool RunAll(std::set<std::string>* seen = nullptr, std::chrono::milliseconds limit = 90s) {
    // Boxes from earlier runs of the same test stay in Seen(), so the search starts behind them;
    // otherwise a second RunAll would end at once on the first run's box.
    const std::size_t before = boxes->Seen().size();
    ChooseMenuItem("全部下载");
    return ProcessEventsUntil(
        [&] {
          // Sampled whenever the wait polls, so a status that comes and goes between two polls is
          // missed; a caller can rely only on ones that last.
          if (seen != nullptr && Store().RowCount() > 0) seen->insert(Store().CellText(0, kStatusColumn));
          auto all = boxes->Seen();
          for (std::size_t i = before; i < all.size(); ++i) {
            // The box closing is not yet the end of the pool, and a new run is refused while the
            // pool still works, so the wait covers both.
            if (all[i].title == kDoneTitle && all[i].goneMs >= 0) return WaitForPoolStopped(30s);
          }
          return false;
        },
        limit);
  }
};

TEST_F(DownloadEngineE2eTest, TheSavedVideoIsTheTopH264OrWithTheSettingTheTopOfAll) {
  FakeUser user;
  user.generation = Generation::kToday;
  FakeVideo video = VideoPost("q1", "画质", 60000);
  video.qualities = true;
  user.videos = {video};
  const std::string secUid = "MS4wLjABAAAAZW5naW5lLXF1YWxpdHk";
  ListUser(secUid, user);
  ASSERT_TRUE(RunAll());
  const fs::path file = fs::path(DayFolder()) / "画质.mp4";
  EXPECT_TRUE(fixtures::FileContents(file) == FakeVideoService::QualityBytes("q1", FakeVideoService::TopGear(false), 60000))
      << "not the top H.264 quality";

  Settings(3, VideoQuality::kBestAny);
  // The first run left a file of this name and a row marked as saved; removing the one and listing
  // afresh gives the second run a post to fetch again.
  fs::remove(file);
  ListUser(secUid, user);
  ASSERT_TRUE(RunAll());
  EXPECT_TRUE(fixtures::FileContents(file) == FakeVideoService::QualityBytes("q1", FakeVideoService::TopGear(true), 60000))
      << "not the top quality of all";
}

TEST_F(DownloadEngineE2eTest, LivePhotoClipsAreSavedBesideTheirImages) {
  FakeUser user;
  user.generation = Generation::kToday;
  FakeVideo post = VideoPost("lp1", "实况", 0);
  post.imageCount = 3;
  // Image numbers count from 1. Images 1 and 3 have a clip and image 2 has none, so three images
  // and two clips make the five names expected below.
  post.clipImages = {1, 3};
  user.videos = {post};
  ListUser("MS4wLjABAAAAZW5naW5lLWxpdmU", user);
  ASSERT_TRUE(RunAll());
  EXPECT_EQ(DayNames(), (std::set<std::string>{"实况_1.jpg", "实况_1.mp4", "实况_2.jpg", "实况_3.jpg", "实况_3.mp4"}));
  const fs::path day(DayFolder());
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(fixtures::FileContents(day / ("实况_" + std::to_string(n) + ".jpg")) == FakeVideoService::ImageBytes("lp1", n)) << n;
  }
  for (int n : {1, 3}) {
    EXPECT_TRUE(fixtures::FileContents(day / ("实况_" + std::to_string(n) + ".mp4")) == FakeVideoService::ClipBytes("lp1", n)) << n;
  }
  EXPECT_EQ(Statuses(), std::vector<std::string>{kSaved});
}

TEST_F(DownloadEngineE2eTest, ACutBodyResumesWhereItStopped) {
  constexpr std::size_t kSize = 500000;
  FakeUser user;
  user.videos = {VideoPost("cut1", "断点续传", kSize)};
  ListUser("6101", user);
  Fault cut;
  cut.kind = Fault::Kind::kCutOnce;
  service.SetFault("/media/cut1", cut);
  service.ResetBodyCounters();
  std::set<std::string> seen;
  ASSERT_TRUE(RunAll(&seen));
  EXPECT_TRUE(fixtures::FileContents(fs::path(DayFolder()) / "断点续传.mp4") == FakeVideoService::MediaBytes("cut1", kSize));
  // At most 550000 bytes for a body of 500000. Starting over after a cut at byte n would send
  // 500000 + n, so the limit tells a restart from a resume for a cut later than byte 50000.
  EXPECT_LE(service.BodyBytesSent("/media/cut1.mp4"), kSize * 11 / 10) << "the body was fetched again from its start";
  EXPECT_EQ(service.RequestsOf("/media/cut1.mp4"), 2);
  EXPECT_TRUE(seen.count("重试中(1/3)")) << "the row never said it waits to try again";
  EXPECT_EQ(Statuses(), std::vector<std::string>{kSaved});
}

TEST_F(DownloadEngineE2eTest, PassingFailuresAreTriedAgainAndA404IsNot) {
  FakeUser user;
  user.videos = {VideoPost("busy", "繁忙", 30000), VideoPost("gone", "不存在", 30000),
                 VideoPost("slow", "限流", 30000)};
  ListUser("6201", user);
  Fault busy;
  // Only the first request gets the error, so a saved file takes exactly two requests.
  busy.kind = Fault::Kind::kStatusFirst;
  busy.status = 503;
  service.SetFault("/media/busy", busy);
  Fault missing;
  missing.status = 404;
  service.SetFault("/media/gone", missing);
  Fault limited;
  limited.kind = Fault::Kind::kStatusFirst;
  limited.status = 429;
  limited.retryAfter = "3";
  service.SetFault("/media/slow", limited);
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(RunAll());
  EXPECT_GE(clock.elapsed(), 3000) << "the 429's Retry-After was not waited for";
  // In row order: the failure in the middle row does not keep the row after it from being saved.
  EXPECT_EQ(Statuses(), (std::vector<std::string>{kSaved, kSaveFailed, kSaved}));
  EXPECT_EQ(service.RequestsOf("/media/busy.mp4"), 2);
  EXPECT_EQ(service.RequestsOf("/media/gone.mp4"), 1) << "a 404 is final";
  EXPECT_EQ(service.RequestsOf("/media/slow.mp4"), 2);
  EXPECT_TRUE(fixtures::FileContents(fs::path(DayFolder()) / "繁忙.mp4") == FakeVideoService::MediaBytes("busy", 30000));
  EXPECT_TRUE(fixtures::FileContents(fs::path(DayFolder()) / "限流.mp4") == FakeVideoService::MediaBytes("slow", 30000));
}

TEST_F(DownloadEngineE2eTest, TheSettingDecidesHowManyBodiesRunAtOnce) {
  FakeUser user;
  for (int i = 1; i <= 6; ++i) user.videos.push_back(VideoPost("n" + std::to_string(i), "并发" + std::to_string(i), 60000));
  ListUser("6301", user);
  // 60 KB at 150 KB/s: each body takes 0.4 s, long enough to overlap with its neighbours when allowed to.
  service.SetMediaRate(150000);
  for (const auto& [simultaneous, expected] : {std::pair{1, 1}, std::pair{3, 3}}) {
    Settings(simultaneous);
    RemoveDayFolder();
    service.ResetBodyCounters();
    ASSERT_TRUE(RunAll()) << simultaneous;
    EXPECT_EQ(DayNames().size(), 6u) << simultaneous;
    // An exact match, so too few bodies at once fails as well as too many; six posts are enough to
    // fill three places twice.
    EXPECT_EQ(service.MostBodiesInFlight(), expected) << "with " << simultaneous << " at the same time";
    ListUser("6301", user);  // listed again: the rows say "已下载" now, and the next run must find the files gone
  }
}

}  // namespace
}  // namespace tavrimo::e2e
