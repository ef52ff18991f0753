// Homepages of each generation of the service listed end to end through the window and the real browser engine:
// every page of posts listed once and in order, single-use addresses never asked twice, other signed requests of
// the page never listed, a new click cutting the old listing off, the check window, and the times it takes.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <signal.h>
#include <unistd.h>

#include "app/core_bindings.h"
#include "app/qt_program.h"
#include "e2e_app.h"
#include "fixtures/process_group.h"
#include "listing/listing_session.h"
#include "platform/browser/chromium_browser.h"
#include "ui/live_view_window.h"
#include "ui/main_window.h"
#include "ui/video_list_model.h"
#include <QAbstractItemModel>

namespace tavrimo::e2e {
namespace {

using fake::Generation;

// The title a post of a paged generation shows: its share description when not empty, else its caption; the
// default-title rule counts the post's place in its own page.
std::string PagedTitle(const FakeVideo& video, int indexInPage) {
  std::string title = video.title && !video.title->empty() ? *video.title : video.desc.value_or("");
  if (title == kBlankTitle) title += kBlankTitleNote + std::to_string(indexInPage);
  return title;
}

std::vector<VideoRow> PagedRows(const FakeUser& user, int pageSize, const fake::FakeVideoService& service) {
  std::vector<VideoRow> rows;
  for (std::size_t i = 0; i < user.videos.size(); ++i) {
    const FakeVideo& video = user.videos[i];
    VideoRow row;
    row.number = std::to_string(i + 1);
    row.title = PagedTitle(video, static_cast<int>(i) % pageSize);
    row.downloadAddress = video.imageCount > 0          ? service.ImageAddress(video.id, 1)
                          : video.playAddressCount >= 1 ? service.PlayAddress(video.id)
                                                        : "";
    rows.push_back(row);
  }
  return rows;
}

// A copy of a demo user whose post ids differ in one digit, so that two homepages of one service never share one.
FakeUser Renumbered(FakeUser user, char digit) {
  for (FakeVideo& video : user.videos) video.id[1] = digit;
  return user;
}

struct GenerationCase {
  const char* name;
  Generation generation;
  const char* secUid;
  const char* otherSecUid;
  FakeUser (*user)(std::size_t, const std::string&);
  int pageSize;
  int pages;
};

const GenerationCase kToday{"today", Generation::kToday, fake::kDemoSecUidToday,
                            "MS4wLjABAAAAb3RoZXItdG9kYXktcHJvZmlsZQ", &fake::DemoUserToday, 18, 3};
const GenerationCase k2020{"2020", Generation::k2020, fake::kDemoSecUid2020, "MS4wLjABAAAAb3RoZXItMjAyMC1wcm9maWxl",
                           &fake::DemoUser2020, 21, 2};

class GenerationsE2eTest : public E2eTest {
 protected:
  // Every listed row: its cells, and what the download road reads of its post.
  void ExpectListed(const FakeUser& user, int pageSize) {
    EXPECT_EQ(Cells(Rows()), Cells(PagedRows(user, pageSize, service)));
    for (std::size_t i = 0; i < user.videos.size() && i < static_cast<std::size_t>(Store().RowCount()); ++i) {
      const FakeVideo& video = user.videos[i];
      const PostMedia media = Store().RowMedia(static_cast<int>(i));
      SCOPED_TRACE(video.id);
      EXPECT_EQ(media.postId, video.id);
      if (video.imageCount > 0) {
        EXPECT_EQ(media.kind, PostMedia::Kind::kImages);
        std::vector<Text> images;
        for (int n = 1; n <= video.imageCount; ++n) images.push_back(service.ImageAddress(video.id, n));
        EXPECT_EQ(media.imageAddresses, images);
      } else {
        EXPECT_EQ(media.kind, PostMedia::Kind::kVideo);
        EXPECT_EQ(media.playAddresses.size(), static_cast<std::size_t>(video.playAddressCount));
      }
    }
  }
  // The listing holds exactly rows rows and has stopped paging, so the program asks for no further page by itself;
  // then the count stays for the usual settle time. False when it never got there or moved on.
  bool WaitForListingEnded(int rows) {
    if (!ProcessEventsUntil([&] { return Store().RowCount() == rows && !ProgramListing().Paging(); }, 60s)) {
      return false;
    }
    return WaitForSettledRows(rows, 60s, 1500ms);
  }
  // Other people's posts of the decoy answers carry titles of their own.
  bool AnyDecoyListed() {
    const std::vector<VideoRow> rows = Rows();
    return std::any_of(rows.begin(), rows.end(), [](const VideoRow& row) { return row.title.rfind("别人的", 0) == 0; });
  }
};

TEST_F(GenerationsE2eTest, EveryPostOfAPagedHomepageIsListedOnceInOrder) {
  for (const GenerationCase* c : {&kToday, &k2020}) {
    SCOPED_TRACE(c->name);
    const FakeUser user = c->user(40000, "");
    service.AddUser(c->secUid, user);
    TypeLinkAndClickStart(service.ProfileShortLink(c->secUid));
    const int posts = static_cast<int>(user.videos.size());
    ASSERT_TRUE(WaitForSettledRows(posts, 60s, 1500ms)) << "rows: " << Store().RowCount();
    ExpectListed(user, c->pageSize);
    EXPECT_FALSE(AnyDecoyListed());
    EXPECT_EQ(service.RefusedListRequests(), 0) << "a single-use address was asked twice";
    EXPECT_GE(service.ListPagesServed(), c->pages);
    EXPECT_TRUE(boxes->Seen().empty());
    if (c->generation == Generation::kToday) {
      EXPECT_EQ(service.ListPagesServed(), c->pages) << "today's pages are asked by the page alone, once each";
      EXPECT_GT(service.DecoyRequests(), 0) << "the page made its other signed requests";
    }
  }
}

TEST_F(GenerationsE2eTest, TodayHomepageListedThroughFetchAndOpenedAsTyped) {
  FakeUser user = fake::DemoUserToday(40000, "");
  user.listThroughFetch = true;
  service.AddUser(fake::kDemoSecUidToday, user);
  TypeLinkAndClickStart("HTTP" + service.ProfileLink(fake::kDemoSecUidToday).substr(4));
  ASSERT_TRUE(WaitForSettledRows(static_cast<int>(user.videos.size()), 60s, 1500ms)) << Store().RowCount();
  ExpectListed(user, 18);
  EXPECT_EQ(service.RefusedListRequests(), 0);
  EXPECT_TRUE(boxes->Seen().empty());
}

// A page that does not react to being scrolled: after 3 s the program sends each next page through the page itself.
TEST_F(GenerationsE2eTest, APageDeafToScrollingIsPagedThroughItsOwnRequests) {
  Browser().AddScriptOnNewDocument(
      "window.addEventListener('scroll', function (e) { e.stopImmediatePropagation(); }, true);");
  for (const GenerationCase* c : {&kToday, &k2020}) {
    SCOPED_TRACE(c->name);
    const FakeUser user = Renumbered(c->user(40000, ""), '5');
    service.AddUser(c->otherSecUid, user);
    const std::size_t logBefore = service.RequestLog().size();
    QElapsedTimer clock;
    clock.start();
    TypeLinkAndClickStart(service.ProfileShortLink(c->otherSecUid));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Store().RowCount() == static_cast<int>(user.videos.size()); }, 60s));
    // Each later page waited the program's 3 s: the page itself did not ask for it.
    EXPECT_GE(clock.elapsed(), 3000 * (c->pages - 1));
    ASSERT_TRUE(WaitForSettledRows(static_cast<int>(user.videos.size()), 60s, 1500ms)) << Store().RowCount();
    ExpectListed(user, c->pageSize);
    EXPECT_EQ(service.RefusedListRequests(), 0);
    EXPECT_TRUE(boxes->Seen().empty());
    // The later pages were asked with the cursors of the answers before them.
    const std::vector<std::string> log = service.RequestLog();
    int laterPages = 0;
    for (std::size_t k = logBefore; k < log.size(); ++k) {
      laterPages += log[k].find("aweme/post/") != std::string::npos && log[k].find("max_cursor=0") == std::string::npos;
    }
    EXPECT_GE(laterPages, c->pages - 1);
  }
  Browser().RemoveScriptsOnNewDocument();
}

// The old page asks for a list page as it goes away, after the new listing has begun: that request is the old
// page's and never lists anything.
TEST_F(GenerationsE2eTest, ALateRequestOfTheOldPageNeverCountsForTheNewListing) {
  FakeUser first = Renumbered(fake::DemoUser2020(40000, ""), '6');
  first.lateListRequest = true;
  const FakeUser second = Renumbered(fake::DemoUser2020(40000, ""), '7');
  service.AddUser(k2020.secUid, first);
  service.AddUser(k2020.otherSecUid, second);
  TypeLinkAndClickStart(service.ProfileShortLink(k2020.secUid));
  ASSERT_TRUE(WaitForSettledRows(static_cast<int>(first.videos.size()), 60s, 1500ms)) << Store().RowCount();
  const std::string firstPage = "sec_uid=" + std::string(k2020.secUid);
  const int firstPagesBefore = RequestsTo("/web/api/v2/aweme/post/", firstPage);
  TypeLinkAndClickStart(service.ProfileShortLink(k2020.otherSecUid));
  // The late request has reached the service before the new listing is taken as ended, so the time the list is
  // watched covers whatever the program makes of it.
  EXPECT_TRUE(ProcessEventsUntil(
      [&] { return RequestsTo("/web/api/v2/aweme/post/", firstPage) > firstPagesBefore; }, 30s))
      << "the old page's late request came";
  ASSERT_TRUE(WaitForListingEnded(static_cast<int>(second.videos.size()))) << Store().RowCount();
  ExpectListed(second, k2020.pageSize);
  EXPECT_TRUE(boxes->Seen().empty());
}

TEST_F(GenerationsE2eTest, ASecondClickDuringPagingListsOnlyTheNewHomepage) {
  for (const GenerationCase* c : {&kToday, &k2020}) {
    SCOPED_TRACE(c->name);
    const FakeUser first = c->user(40000, "");
    const FakeUser second = Renumbered(c->user(40000, ""), '3');
    service.AddUser(c->secUid, first);
    service.AddUser(c->otherSecUid, second);
    // Each case counts its own refusals.
    const int refusedNewBefore = service.RefusedListRequestsOf(c->otherSecUid);
    const int reusedBefore = service.ReusedListRequests();
    TypeLinkAndClickStart(service.ProfileShortLink(c->secUid));
    // The first page is listed and the next ones are on their way.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Store().RowCount() >= c->pageSize; }, 60s)) << Store().RowCount();
    ASSERT_LT(Store().RowCount(), static_cast<int>(first.videos.size())) << "paging ended before the second click";
    TypeLinkAndClickStart(service.ProfileShortLink(c->otherSecUid));
    // Listed in full, with paging stopped: the program asks for no next page by itself any more.
    ASSERT_TRUE(WaitForListingEnded(static_cast<int>(second.videos.size()))) << Store().RowCount();
    ExpectListed(second, c->pageSize);
    // Every request of the new homepage was signed for this browser, and no single-use address was asked twice. The
    // old page may still ask for its next page by itself (the scroll after its first page) while the new homepage
    // replaces it; once the browser has moved its session to the new document, the old one no longer carries the
    // program's agent, so its security script does not sign and the service refuses it. That request is the old
    // page's own, never reported to the program and never listed, so it is not counted here.
    EXPECT_EQ(service.RefusedListRequestsOf(c->otherSecUid) - refusedNewBefore, 0);
    EXPECT_EQ(service.ReusedListRequests() - reusedBefore, 0) << "a single-use address was asked twice";
    EXPECT_TRUE(boxes->Seen().empty());
  }
}

TEST_F(GenerationsE2eTest, CheckWindowShowsThePageLiveTakesAPersonsDragAndClosingItGivesUpQuietly) {
  FakeUser checked = Renumbered(fake::DemoUserToday(40000, ""), '4');
  checked.verification = true;
  service.AddUser(fake::kDemoSecUidChecked, checked);
  QtProgram& program = AppUnderTest::Get().Program();
  auto shown = [&] { return program.LiveViewOf() != nullptr && program.LiveViewOf()->isVisible(); };

  // Given up: the window closed by the person ends the listing without a message.
  TypeLinkAndClickStart(service.ProfileShortLink(fake::kDemoSecUidChecked));
  ASSERT_TRUE(ProcessEventsUntil(shown, 40s)) << "no check window";
  EXPECT_EQ(program.LiveViewOf()->windowTitle().toStdString(), "请完成验证");
  program.LiveViewOf()->close();
  ASSERT_TRUE(ProcessEventsUntil([&] { return Browser().PageAddress() == "about:blank"; }, 10s));
  EXPECT_EQ(Store().RowCount(), 0);
  EXPECT_EQ(service.ListRequests(), 0);
  EXPECT_TRUE(boxes->Seen().empty());

  // Completed: the person drags the check's slider in the window with the mouse; the list requests come, the
  // window goes, all is listed.
  TypeLinkAndClickStart(service.ProfileShortLink(fake::kDemoSecUidChecked));
  ASSERT_TRUE(ProcessEventsUntil(shown, 40s)) << "no check window";
  LiveViewWindow* view = program.LiveViewOf();
  const int framesBefore = view->FramesShown();
  ASSERT_TRUE(ProcessEventsUntil(
      [&] { return view->FramesShown() > framesBefore && view->PageSize() == view->size(); }, 20s))
      << "no picture of the page at the window's size";
  view->grab().save(QStringLiteral("live_view_check.png"));
  // The slider's knob sits at (20..60, 100..140) of the page, which the window shows at its own size.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(40, 120));
  for (int x = 60; x <= 320; x += 26) QTest::mouseMove(view, QPoint(x, 120));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(320, 120));
  ASSERT_TRUE(ProcessEventsUntil([&] { return !shown(); }, 20s)) << "the window stayed";
  ASSERT_TRUE(WaitForSettledRows(static_cast<int>(checked.videos.size()), 60s, 1500ms)) << Store().RowCount();
  ExpectListed(checked, 18);
  EXPECT_EQ(service.VerificationsCompleted(), 1);
  EXPECT_TRUE(boxes->Seen().empty());
}

// The browser killed while a listing waits on its page: the listing ends with a box that says so, and the next click
// starts a new browser that lists the homepage in full.
TEST_F(GenerationsE2eTest, ABrowserThatDiesMidListingIsSaidAndStartedAgainAtTheNextClick) {
  FakeUser checked = Renumbered(fake::DemoUserToday(40000, ""), '8');
  checked.verification = true;
  service.AddUser(fake::kDemoSecUidChecked, checked);
  const FakeUser user = Renumbered(fake::DemoUserToday(40000, ""), '9');
  service.AddUser(fake::kDemoSecUidToday, user);
  TypeLinkAndClickStart(service.ProfileShortLink(fake::kDemoSecUidChecked));
  ASSERT_TRUE(ProcessEventsUntil(
      [&] { return Browser().PageAddress() == service.ProfileLink(fake::kDemoSecUidChecked); }, 30s));
  const pid_t first = Browser().ProcessId();
  ::kill(first, SIGKILL);
  ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes->WithText("浏览器意外退出，请重试").empty(); }, 20s));
  const SeenBox lost = boxes->WithText("浏览器意外退出，请重试").front();
  EXPECT_EQ(lost.title, "TavrimoV1.0");
  EXPECT_EQ(boxes->Seen().size(), 1u);

  TypeLinkAndClickStart(service.ProfileShortLink(fake::kDemoSecUidToday));
  ASSERT_TRUE(WaitForSettledRows(static_cast<int>(user.videos.size()), 60s, 1500ms)) << Store().RowCount();
  ExpectListed(user, 18);
  EXPECT_NE(Browser().ProcessId(), first);
  EXPECT_EQ(boxes->Seen().size(), 1u);
}

// A homepage of 10,000 posts (556 pages of 18, answered at once) is listed whole, each post once and in order.
// Printed for the record: the time from the first answer to the last row, the program's peak memory, and how long
// the list takes to take in a page at its end, early and late (it must not grow with the rows already there).
TEST_F(GenerationsE2eTest, ATenThousandPostHomepageIsListedWhole) {
  constexpr int kPosts = 10000;
  FakeUser user;
  user.generation = Generation::kToday;
  user.pageSize = 18;
  for (int i = 0; i < kPosts; ++i) {
    FakeVideo video(std::to_string(7400000000000000000ull + static_cast<unsigned long long>(i)),
                    "第" + std::to_string(i + 1) + "个作品", 3, 100);
    user.videos.push_back(video);
  }
  service.AddUser(kToday.otherSecUid, user);
  // Each page's rows enter the model one by one: the time from a page's first row to its last one in the view.
  std::vector<qint64> pageInsertUs;
  QElapsedTimer insertClock;
  VideoListModel* model = Window().VideoList();
  const auto started = QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted,
                                        [&](const QModelIndex&, int first, int) {
                                          if (first % 18 == 0) insertClock.start();
                                        });
  const auto ended = QObject::connect(model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int, int last) {
    if (last % 18 == 17) pageInsertUs.push_back(insertClock.nsecsElapsed() / 1000);
  });
  fixtures::ResetPeakRss();
  const int servedBefore = service.ListPagesServed();
  QElapsedTimer clock;
  clock.start();
  qint64 firstAnswerMs = -1;
  TypeLinkAndClickStart(service.ProfileShortLink(kToday.otherSecUid));
  ASSERT_TRUE(ProcessEventsUntil(
      [&] {
        if (firstAnswerMs < 0 && service.ListPagesServed() > servedBefore) firstAnswerMs = clock.elapsed();
        return Store().RowCount() == kPosts;
      },
      600s))
      << Store().RowCount();
  const qint64 lastRowMs = clock.elapsed();
  QObject::disconnect(started);
  QObject::disconnect(ended);
  ASSERT_TRUE(WaitForSettledRows(kPosts, 10s, 1500ms));
  const std::vector<VideoRow> rows = Rows();
  for (int i = 0; i < kPosts; i += 997) {
    EXPECT_EQ(rows[static_cast<std::size_t>(i)].title, *user.videos[static_cast<std::size_t>(i)].title) << i;
  }
  EXPECT_EQ(rows.back().number, std::to_string(kPosts));
  EXPECT_EQ(service.ListPagesServed() - servedBefore, 556);
  EXPECT_EQ(service.RefusedListRequests(), 0);
  ASSERT_GE(pageInsertUs.size(), 100u);
  const std::vector<qint64> early(pageInsertUs.begin(), pageInsertUs.begin() + 50);
  const std::vector<qint64> late(pageInsertUs.end() - 50, pageInsertUs.end());
  std::printf("listing.10000_posts_first_answer_to_last_row_ms: %lld (556 pages)\n",
              static_cast<long long>(lastRowMs - firstAnswerMs));
  std::printf("listing.10000_posts_peak_rss_kib: %ld (the program's process; its browser apart)\n",
              fixtures::PeakRssKib());
  std::printf("listing.page_insert_us: first 50 pages median %lld, last 50 pages median %lld\n",
              static_cast<long long>(MedianOf(early)), static_cast<long long>(MedianOf(late)));
  std::fflush(stdout);
}

// Times from each page the service answered to its rows in the list, and from the first answer to the whole list
// of a 41-post, 3-page homepage; printed for the record.
TEST_F(GenerationsE2eTest, MeasuresPageAnswerToRowTimes) {
  service.AddUser(fake::kDemoSecUidToday, fake::DemoUserToday(40000, ""));
  std::vector<qint64> pageToRows, firstToAll, clickToFirstRows;
  for (int run = 0; run < 5; ++run) {
    const int servedBefore = service.ListPagesServed();
    QElapsedTimer clock;
    QLineEdit* edit = Window().HomepageLinkEdit();
    edit->setText(QString::fromStdString(service.ProfileShortLink(fake::kDemoSecUidToday)));
    clock.start();
    Window().StartButton()->click();
    // Row counts each page should reach, and when its answer was served and its rows were there.
    const int reach[] = {18, 36, 41};
    qint64 served[3] = {-1, -1, -1}, listed[3] = {-1, -1, -1};
    ProcessEventsUntil(
        [&] {
          const qint64 now = clock.elapsed();
          const int pages = service.ListPagesServed() - servedBefore;
          for (int p = 0; p < 3; ++p) {
            if (served[p] < 0 && pages > p) served[p] = now;
            if (listed[p] < 0 && Store().RowCount() >= reach[p]) listed[p] = now;
          }
          return listed[2] >= 0;
        },
        60s);
    ASSERT_GE(listed[2], 0) << "run " << run << ": rows " << Store().RowCount();
    for (int p = 0; p < 3; ++p) {
      ASSERT_GE(served[p], 0);
      pageToRows.push_back(listed[p] - served[p]);
    }
    firstToAll.push_back(listed[2] - served[0]);
    clickToFirstRows.push_back(listed[0]);
    ASSERT_TRUE(WaitForSettledRows(41, 5s, 300ms));
    EXPECT_EQ(service.RefusedListRequests(), 0);
  }
  std::printf("listing.page_answer_to_rows_ms: %lld (median of %zu pages in 5 runs; %s)\n",
              static_cast<long long>(MedianOf(pageToRows)), pageToRows.size(), JoinedValues(pageToRows).c_str());
  std::printf("listing.first_answer_to_41_rows_ms: %lld (median of 5 runs; %s)\n",
              static_cast<long long>(MedianOf(firstToAll)), JoinedValues(firstToAll).c_str());
  std::printf("listing.click_to_first_rows_ms: %lld (median of 5 runs; %s)\n",
              static_cast<long long>(MedianOf(clickToFirstRows)), JoinedValues(clickToFirstRows).c_str());
  std::printf("browser.start_to_ready_ms: %lld (the program's browser, started with the program)\n",
              static_cast<long long>(AppUnderTest::Get().BrowserStartMs()));
  std::printf("memory.pss_after_41_posts_kib: %ld (the program and its browser processes, proportional set size)\n",
              fixtures::ProcessTreePssKib(static_cast<int>(::getpid())));
  std::fflush(stdout);
  // The window with today's homepage listed, for the record.
  Window().grab().save(QStringLiteral("listing_today.png"));
}

}  // namespace
}  // namespace tavrimo::e2e
