// Servers that accept and then send nothing, end to end: the list request (session client), and the redirect lookup
// and the media (request-object client), downloaded or previewed. The clients run with the fixture's short
// time-outs (net_client_timeouts_test waits out their real 30 s and 15 s); each case costs its time-out once, and the
// three tests run as separate CTest tests so they can run side by side.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e_app.h"
#include "fake_service/fake_video_service.h"
#include "platform/gui/player_control.h"
#include "ui/player_window.h"

namespace tavrimo::e2e {
namespace {

using fake::Fault;
using fake::VideoPost;

Fault Stall(int ms) {
  Fault fault;
  fault.kind = Fault::Kind::kStall;
  fault.stallMs = ms;
  return fault;
}

// The longest time the window's event loop stood still while the watch was on: the largest gap between the ticks of
// a 50 ms timer (less the tick itself).
class StillnessWatch {
 public:
  StillnessWatch() {
    clock_.start();
    ticker_.setInterval(50);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      longestGapMs_ = std::max(longestGapMs_, clock_.elapsed() - lastTickMs_ - 50);
      lastTickMs_ = clock_.elapsed();
    });
    ticker_.start();
  }
  qint64 LongestStillMs() const { return longestGapMs_; }

 private:
  QElapsedTimer clock_;
  QTimer ticker_;
  qint64 lastTickMs_ = 0;
  qint64 longestGapMs_ = 0;
};

// The window never waits on the network: however long a server holds its answer, its events keep flowing.
constexpr qint64 kMostStillMs = 200;

// Every player window that shows while it is on: its address recorded, the window closed at once.
class PlayerCatcher {
 public:
  PlayerCatcher() {
    probe_.setInterval(20);
    QObject::connect(&probe_, &QTimer::timeout, [this] {
      PlayerWindow* player = VisibleTopLevel<PlayerWindow>();
      if (player == nullptr || player == closing_) return;
      closing_ = player;
      urls_.push_back(player->Player()->Url().toStdString());
      player->close();
    });
    probe_.start();
  }
  const std::vector<std::string>& Urls() const { return urls_; }

 private:
  QTimer probe_;
  QPointer<PlayerWindow> closing_;
  std::vector<std::string> urls_;
};

// The clients' per-phase time-outs each test runs with, in milliseconds.
class StallE2eTest : public E2eTest {
 protected:
  qint64 SessionTimeoutMs() const { return clientTimeouts.session.count(); }
  qint64 RequestObjectTimeoutMs() const { return clientTimeouts.requestObject.count(); }
};

using StallListE2eTest = StallE2eTest;

// Only this test writes to today's folder: the list test may run beside it in the same directory.
class StallDownloadE2eTest : public StallE2eTest {
 protected:
  StallDownloadE2eTest() { usesDayFolder = true; }
};

TEST_F(StallListE2eTest, SilentListServerEndsInParseFailedAfterTheSessionTimeOut) {
  FakeUser user;
  user.videos = {VideoPost("st1", "不会出现", 10)};
  service.AddUser("4001", user);
  // Silent past the latest end the test allows, so that only the client's time-out ends the request in time.
  service.SetFault("/web/api/v2/aweme/post/", Stall(static_cast<int>(SessionTimeoutMs()) + 20000));
  // The list is fetched on a worker; the window's events go on meanwhile.
  StillnessWatch still;
  QElapsedTimer clock;
  clock.start();
  const qint64 askedAt = clock.elapsed();
  TypeLinkAndClickStart(TypedHomepageLink(service, "4001"));
  ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes->WithText(kParseFailed).empty(); }, 60s))
      << "no \"解析失败!\" after the time-out";
  const qint64 waited = clock.elapsed() - askedAt;
  std::printf("stall.click_to_parse_failed_ms: %lld (the window stood still for %lld ms at most)\n",
              static_cast<long long>(waited), static_cast<long long>(still.LongestStillMs()));
  EXPECT_LE(still.LongestStillMs(), kMostStillMs);
  EXPECT_GE(waited, SessionTimeoutMs() * 5 / 6) << "gave up well before the session client's time-out";
  EXPECT_LE(waited, SessionTimeoutMs() + 15000) << "waited well past the session client's time-out";
  EXPECT_EQ(RequestsTo("/web/api/v2/aweme/post/"), 2) << "the page's request and the program's";
  EXPECT_TRUE(WaitForSettledRows(0));
  EXPECT_EQ(boxes->Seen().size(), 1u);
}

TEST_F(StallDownloadE2eTest, SilentRedirectLookupAndMediaFailTheirRowsOnlyAfterTheRequestTimeOut) {
  FakeUser user;
  user.videos = {VideoPost("sl1", "查不到跳转", 1000), VideoPost("sl2", "收不到视频", 1000),
                 VideoPost("sl3", "正常的视频", 1000)};
  service.AddUser("4002", user);
  // Every play address of the first video is silent, so no other one of its addresses can stand in.
  service.SetEveryPlayAddress("sl1", service.OwnPlayAddress("sl1"));
  const int stallMs = static_cast<int>(RequestObjectTimeoutMs()) + 3000;
  service.SetFault("/play/sl1", Stall(stallMs));
  service.SetFault("/media/sl2", Stall(stallMs));
  TypeLinkAndClickStart(service.ShortLink("4002"));
  ASSERT_TRUE(WaitForSettledRows(3));

  StillnessWatch still;
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(DownloadAllAndWait(150s));
  const qint64 took = clock.elapsed();
  std::printf("stall.download_run_with_stalled_lookup_and_media_ms: %lld (the window stood still for %lld ms at most)\n",
              static_cast<long long>(took), static_cast<long long>(still.LongestStillMs()));
  EXPECT_LE(still.LongestStillMs(), kMostStillMs);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{kResolveFailed, kSaveFailed, kSaved}));
  EXPECT_EQ(DayFiles(), (std::map<std::string, std::string>{
                            {"正常的视频.mp4", FakeVideoService::MediaBytes("sl3", 1000)}}));
  // A silent media body is a time-out, which passes: it is asked four times (a time-out each) with waits of 1, 2 and
  // 4 s.
  EXPECT_GE(took, 4 * RequestObjectTimeoutMs() * 13 / 15 + 7000)
      << "a stalled body gave up before its time-out and three retries";
  EXPECT_LE(took, 4 * RequestObjectTimeoutMs() + 7000 + 43000);
  std::vector<SeenBox> done = boxes->WithPrefix(kDonePrefix);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].text, "下载完成,一共下载了1个视频.");
}

// The newer choice must play before the silent lookup's time-out, and its player's opening may take a second or two
// on a busy machine: a longer time-out than the fixture's keeps that apart from the time-out.
class StallPreviewE2eTest : public StallE2eTest {
 protected:
  StallPreviewE2eTest() { clientTimeouts.requestObject = std::chrono::milliseconds(6000); }
};

// "视频预览" of a row whose play address never answers: the lookup waits on a worker while the window goes on, and
// a second choice, of a good row, plays that row's video; the first lookup's result, when its time-out ends it, opens
// nothing.
TEST_F(StallPreviewE2eTest, SilentPlayAddressLeavesTheWindowFreeAndANewerChoiceWins) {
  FakeUser user;
  user.videos = {VideoPost("sp1", "不会播放", 1000), VideoPost("sp2", "能播放", 1000)};
  service.SetEveryPlayAddress("sp1", service.OwnPlayAddress("sp1"));
  service.SetFault("/play/sp1", Stall(static_cast<int>(RequestObjectTimeoutMs()) + 3000));
  ListUser("4003", user);

  StillnessWatch still;
  QElapsedTimer clock;
  clock.start();
  {
    // Whatever player the silent row's choice brings, it is caught and closed rather than left open over the test.
    PlayerCatcher early;
    SelectRow(0);
    ChooseMenuItem("视频预览");
    ASSERT_TRUE(ProcessEventsUntil([this] { return RequestsTo("/play/sp1") == 1; }, 5s)) << "no lookup was made";
    EXPECT_EQ(early.Urls(), std::vector<std::string>{}) << "a player opened before the lookup had an answer";
  }
  const qint64 stillWhileLookingUp = still.LongestStillMs();

  SelectRow(1);
  PlayerVisit second = PreviewAndClose(false);
  const qint64 secondOpenedMs = clock.elapsed();
  EXPECT_TRUE(second.opened);
  EXPECT_EQ(second.url, service.MediaAddress("sp2"));
  EXPECT_EQ(second.caption, "能播放");
  EXPECT_LT(secondOpenedMs, RequestObjectTimeoutMs() * 13 / 15)
      << "the second choice was only served after the first lookup's time-out";

  // The first lookup gives up after its time-out; until well past it, no player opens on its result, and the
  // window keeps flowing. Watched anew from here: the player window's own opening and closing above (its media
  // backend starts on the GUI thread) is not the network.
  StillnessWatch afterPlayer;
  PlayerCatcher late;
  const qint64 lookupOverMs = RequestObjectTimeoutMs() + 5000;
  EXPECT_FALSE(ProcessEventsUntil([&late] { return !late.Urls().empty(); },
                                  std::chrono::milliseconds(std::max<qint64>(0, lookupOverMs - clock.elapsed()))))
      << "the superseded lookup opened a player on " << late.Urls().front();
  std::printf("stall.preview_window_still_ms: %lld while the lookup was asked, %lld after the newer choice's player "
              "until past the lookup's time-out (%lld with that player's opening); the newer choice played after "
              "%lld ms\n",
              static_cast<long long>(stillWhileLookingUp), static_cast<long long>(afterPlayer.LongestStillMs()),
              static_cast<long long>(still.LongestStillMs()), static_cast<long long>(secondOpenedMs));
  EXPECT_LE(stillWhileLookingUp, kMostStillMs);
  EXPECT_LE(afterPlayer.LongestStillMs(), kMostStillMs);
  EXPECT_EQ(RequestsTo("/play/sp1"), 1);
  EXPECT_TRUE(boxes->Seen().empty());
}

}  // namespace
}  // namespace tavrimo::e2e
