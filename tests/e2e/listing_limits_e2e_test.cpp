// The listing's waits that the other e2e tests run short, each measured once at the program's own value through the
// window and the real browser: the check window after 20 s of a loaded page without a list request, and the 10 s an
// unreadable fetched answer waits for the page's own answer.
#include <QElapsedTimer>
#include <cstdio>

#include "app/qt_program.h"
#include "e2e_app.h"
#include "platform/browser/chromium_browser.h"
#include "ui/live_view_window.h"
#include "ui/main_window.h"

namespace tavrimo::e2e {
namespace {

using fake::Fault;
using fake::VideoPost;

class ListingLimitsE2eTest : public E2eTest {
 protected:
  ListingLimitsE2eTest() { listingLimits = ListingLimits{}; }
};

TEST_F(ListingLimitsE2eTest, TheCheckWindowShowsTwentySecondsAfterAPageLoadsWithoutAListRequest) {
  FakeUser checked = fake::DemoUserToday(40000, "");
  for (fake::FakeVideo& video : checked.videos) video.id[1] = '8';
  checked.verification = true;
  // A check the page shows without its words: nothing on the page tells it, so the check time decides.
  checked.checkWithoutWords = true;
  service.AddUser(fake::kDemoSecUidChecked, checked);
  QtProgram& program = AppUnderTest::Get().Program();
  auto shown = [&] { return program.LiveViewOf() != nullptr && program.LiveViewOf()->isVisible(); };
  const std::uint64_t loadsBefore = Browser().LoadsFinished();
  QElapsedTimer clock;
  clock.start();
  TypeLinkAndClickStart(service.ProfileShortLink(fake::kDemoSecUidChecked));
  qint64 loadedMs = -1;  // when the homepage (not the short link before it) had loaded
  ASSERT_TRUE(ProcessEventsUntil(
      [&] {
        if (loadedMs < 0 && Browser().LoadsFinished() > loadsBefore &&
            Browser().PageAddress() == service.ProfileLink(fake::kDemoSecUidChecked)) {
          loadedMs = clock.elapsed();
        }
        return shown();
      },
      40s))
      << "no check window";
  const qint64 shownMs = clock.elapsed();
  std::printf("limits.click_to_check_window_ms: %lld (homepage loaded at %lld ms)\n", static_cast<long long>(shownMs),
              static_cast<long long>(loadedMs));
  EXPECT_GE(shownMs, 20000) << "shown before the page had its 20 s";
  EXPECT_LE(shownMs, 30000) << "shown well after the page's 20 s";
  ASSERT_GE(loadedMs, 0) << "the homepage never loaded";
  EXPECT_GE(shownMs - loadedMs, 19000);
  EXPECT_EQ(service.ListRequests(), 0);
  program.LiveViewOf()->close();
  ASSERT_TRUE(ProcessEventsUntil([&] { return Browser().PageAddress() == "about:blank"; }, 10s));
  EXPECT_TRUE(boxes->Seen().empty());
}

TEST_F(ListingLimitsE2eTest, AnUnreadableFetchedAnswerWaitsTenSecondsForThePagesOwnBeforeParseFailed) {
  FakeUser user;
  user.videos = {VideoPost("lw1", "不会出现", 10)};
  service.AddUser("3101", user);
  // The program's fetch and the page's own request both break off mid body: no readable answer ever comes.
  Fault drop;
  drop.kind = Fault::Kind::kDropMidBody;
  drop.body = std::string(4000, 'x');
  drop.contentType = "application/json";
  service.SetFault("/web/api/v2/aweme/post/", drop);
  QElapsedTimer clock;
  clock.start();
  TypeLinkAndClickStart(TypedHomepageLink(service, "3101"));
  ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes->WithText(kParseFailed).empty(); }, 40s)) << "no \"解析失败!\"";
  const qint64 failedMs = clock.elapsed();
  std::printf("limits.click_to_parse_failed_after_own_answer_wait_ms: %lld\n", static_cast<long long>(failedMs));
  EXPECT_GE(failedMs, 10000) << "gave up before the page's own answer had its 10 s";
  EXPECT_LE(failedMs, 16000) << "waited well past the 10 s";
  EXPECT_EQ(RequestsTo("/web/api/v2/aweme/post/"), 2) << "the page's request and the program's";
  EXPECT_TRUE(WaitForSettledRows(0));
  EXPECT_EQ(boxes->Seen().size(), 1u);
}

}  // namespace
}  // namespace tavrimo::e2e
