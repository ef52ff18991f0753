// Signing in through the real window and browser, on today's fake with its login wall: a visitor's listing stops at
// the wall, a person's click in the live view signs in, the listing starts again and lists every post once, in
// order; closing the wall keeps the visitor's rows; "登录" and "退出登录" from the menu; a signed-in listing cut
// short by the service says that it is partial; a page slow to draw its answers still shows its login at the wall and
// is listed whole.
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <memory>
#include <optional>

#include "app/qt_program.h"
#include "e2e_app.h"
#include "platform/browser/chromium_browser.h"
#include "ui/live_view_window.h"
#include "ui/main_window.h"
#include "fakes/saved_tally.h"

namespace tavrimo::e2e {
namespace {


constexpr char kWallTitle[] = "请登录后继续";

// The title a post of today's homepage shows (its share description, else its caption; the default-title rule
// counts its place in its own page).
std::string TodayTitle(const FakeVideo& video, int indexInPage) {
  std::string title = video.title && !video.title->empty() ? *video.title : video.desc.value_or("");
  if (title == kBlankTitle) title += kBlankTitleNote + std::to_string(indexInPage);
  return title;
}

// The titles of posts [from, to) as pages of 18 starting at from list them.
std::vector<std::string> Titles(const FakeUser& user, std::size_t from, std::size_t to) {
  std::vector<std::string> titles;
  for (std::size_t i = from; i < to && i < user.videos.size(); ++i) {
    titles.push_back(TodayTitle(user.videos[i], static_cast<int>((i - from) % 18)));
  }
  return titles;
}

FakeUser WalledUser() {
  FakeUser user = fake::DemoUserToday(20000, "");
  user.loginWall = true;
  for (FakeVideo& video : user.videos) video.id[1] = '5';
  return user;
}

class LoginE2eTest : public E2eTest {
 protected:
  LoginE2eTest() { usesDayFolder = true; }

  QtProgram& Program() { return AppUnderTest::Get().Program(); }
  bool LiveViewShows(const char* title) {
    LiveViewWindow* view = Program().LiveViewOf();
    return view != nullptr && view->isVisible() && view->windowTitle() == QString::fromUtf8(title);
  }
  std::string SessionState() { return Window().SessionLabel()->text().toStdString(); }
  // What the service, the browser and the window saw, for a wait that failed.
  std::string WhatWasSeen() {
    LiveViewWindow* view = Program().LiveViewOf();
    std::string text = "rows " + std::to_string(Store().RowCount()) + ", list requests " +
                       std::to_string(service.ListRequests()) + " (pages served " +
                       std::to_string(service.ListPagesServed()) + ", refused " +
                       std::to_string(service.RefusedListRequests()) + "), logins " +
                       std::to_string(service.Logins()) + ", page " + Browser().PageAddress() + ", live view " +
                       (view && view->isVisible() ? view->windowTitle().toStdString() : std::string("hidden")) +
                       ", session " + SessionState();
    for (const SeenBox& box : boxes->Seen()) text += ", box \"" + box.text + "\"";
    return text;
  }
  std::vector<std::string> ListedTitles() {
    std::vector<std::string> titles;
    for (const VideoRow& row : Rows()) titles.push_back(row.title);
    return titles;
  }
  // A person's click in the middle of the live view, once it shows a picture of the page at its own size: a new
  // one, or any when the page is known to be drawn already (a page that does not change sends no further pictures).
  // The picture is saved as screenshot when one is named.
  void ClickInLiveView(const QString& screenshot = QString(), bool newPicture = true) {
    LiveViewWindow* view = Program().LiveViewOf();
    ASSERT_NE(view, nullptr);
    const int before = newPicture ? view->FramesShown() : 0;
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->FramesShown() > before && view->PageSize() == view->size(); },
                                   20s))
        << "no picture of the page at the window's size";
    if (!screenshot.isEmpty()) view->grab().save(screenshot);
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
  }
  // Lists the walled homepage as a visitor: the first page without the 3 newest posts, then the wall, over the
  // page's own login.
  void ListUpToTheWall(const FakeUser& user) {
    TypeLinkAndClickStart(service.ProfileShortLink(fake::kDemoSecUidWalled));
    ASSERT_TRUE(ProcessEventsUntil([&] { return LiveViewShows(kWallTitle); }, 40s)) << Store().RowCount();
    EXPECT_EQ(ListedTitles(), Titles(user, 3, 21)) << "a visitor's first page";
    EXPECT_EQ(SessionState(), "未登录");
    ASSERT_TRUE(ProcessEventsUntil([&] { return PageShowsLogin(); }, 10s))
        << "the wall shows a page without its login: there is nothing to sign in with";
  }
};

TEST_F(LoginE2eTest, AVisitorSignsInAtTheWallAndEveryPostIsListedOnceInOrderThenSaved) {
  const FakeUser user = WalledUser();
  service.AddUser(fake::kDemoSecUidWalled, user);
  ListUpToTheWall(user);
  ClickInLiveView(QStringLiteral("login_wall.png"), false);
  // The page reloads itself once signed in; until the listing starts again, nothing of it is listed.
  int mostRows = 0;
  ASSERT_TRUE(ProcessEventsUntil(
      [&] {
        mostRows = std::max(mostRows, Store().RowCount());
        return !LiveViewShows(kWallTitle);
      },
      20s))
      << "the wall stayed; " << WhatWasSeen();
  EXPECT_EQ(mostRows, 18) << "rows were added while the wall was shown";
  ASSERT_TRUE(WaitForSettledRows(41, 60s, 1500ms)) << WhatWasSeen();
  EXPECT_EQ(ListedTitles(), Titles(user, 0, 41)) << "the newest first, every post once, in order";
  for (int row = 0; row < 41; ++row) EXPECT_EQ(Store().Row(row).number, std::to_string(row + 1));
  EXPECT_EQ(service.Logins(), 1);
  EXPECT_EQ(SessionState(), "已登录");
  EXPECT_TRUE(boxes->Seen().empty());

  ASSERT_TRUE(DownloadAllAndWait(120s));
  const std::vector<std::string> statuses = Statuses();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), kSaved), 41) << "every post saved";
  ASSERT_EQ(boxes->WithPrefix(kDonePrefix).size(), 1u);
  EXPECT_EQ(boxes->WithPrefix(kDonePrefix)[0].text, CompletionText(testing::TallyOfSaved(user.videos)));
}

// A page that draws each answer half a second after it came, as a heavy page on a busy machine does: every scroll
// after a page comes before the page has grown, so the program sends for the next page itself, and the page's own
// requests cross those sends. The wall still comes over the page's login, and once signed in every post is listed.
TEST_F(LoginE2eTest, APageSlowToDrawShowsItsLoginAtTheWallAndIsListedWholeOnceSignedIn) {
  FakeUser user = WalledUser();
  user.drawDelayMs = 500;
  service.AddUser(fake::kDemoSecUidWalled, user);
  ASSERT_NO_FATAL_FAILURE(ListUpToTheWall(user));
  ASSERT_NO_FATAL_FAILURE(ClickInLiveView(QString(), false));
  ASSERT_TRUE(ProcessEventsUntil([&] { return !LiveViewShows(kWallTitle); }, 20s)) << "the wall stayed; " << WhatWasSeen();
  ASSERT_TRUE(WaitForSettledRows(41, 60s, 1500ms)) << WhatWasSeen();
  EXPECT_EQ(ListedTitles(), Titles(user, 0, 41)) << "the newest first, every post once, in order";
  EXPECT_EQ(service.Logins(), 1);
  EXPECT_EQ(service.RefusedListRequests(), 0);
  EXPECT_TRUE(boxes->Seen().empty()) << boxes->Seen().front().text;
}

TEST_F(LoginE2eTest, ClosingTheWallKeepsTheVisitorsRowsAndSaysHowMany) {
  const FakeUser user = WalledUser();
  service.AddUser(fake::kDemoSecUidWalled, user);
  ListUpToTheWall(user);
  boxes->SetPolicy([](const SeenBox&) { return false; });  // it closes by itself
  Program().LiveViewOf()->close();
  ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes->WithText("未登录，只获取到18个作品").empty(); }, 10s));
  ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes->AnyOpen(); }, 10s));
  const SeenBox box = boxes->WithText("未登录，只获取到18个作品")[0];
  EXPECT_EQ(box.title, "TavrimoV1.0");
  EXPECT_GE(box.goneMs - box.shownMs, 4500) << "shown for 5 s";
  EXPECT_EQ(ListedTitles(), Titles(user, 3, 21)) << "the visitor's rows stay";
  EXPECT_EQ(service.Logins(), 0);
}

TEST_F(LoginE2eTest, LoginFromTheMenuClosesByItselfAndSignOutMakesTheNextListingAVisitors) {
  const FakeUser user = WalledUser();
  service.AddUser(fake::kDemoSecUidWalled, user);
  // The site is the one of the last homepage: the fake's.
  ListUpToTheWall(user);
  Program().Prompts().HideLoginWall();
  boxes->SetPolicy([](const SeenBox& box) { return box.text != "登录成功"; });
  ChooseMenuItem("登录");
  ASSERT_TRUE(ProcessEventsUntil([&] { return LiveViewShows("登录"); }, 20s));
  ASSERT_TRUE(ProcessEventsUntil([&] { return Browser().PageAddress() == service.HomePage(); }, 20s))
      << Browser().PageAddress();
  // A person clicks once the login is there. The address changes when the new page commits, before it has drawn
  // its login; a picture that comes then may still show the page before it, and a click on it is lost.
  ASSERT_TRUE(ProcessEventsUntil([&] { return PageShowsLogin(); }, 10s)) << "the home page shows no login";
  ClickInLiveView(QString(), false);
  ASSERT_TRUE(ProcessEventsUntil([&] { return !LiveViewShows("登录"); }, 20s)) << "the window stayed";
  ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes->WithText("登录成功").empty() && !boxes->AnyOpen(); }, 10s));
  const SeenBox box = boxes->WithText("登录成功")[0];
  EXPECT_GE(box.goneMs - box.shownMs, 2500) << "shown for 3 s";
  EXPECT_LT(box.goneMs - box.shownMs, 4500);
  EXPECT_EQ(SessionState(), "已登录");
  EXPECT_EQ(service.Logins(), 1);

  // Signed in: the whole homepage, no wall.
  TypeLinkAndClickStart(service.ProfileShortLink(fake::kDemoSecUidWalled));
  ASSERT_TRUE(WaitForSettledRows(41, 60s, 1500ms)) << Store().RowCount();
  EXPECT_EQ(ListedTitles(), Titles(user, 0, 41));
  EXPECT_FALSE(LiveViewShows(kWallTitle));

  // Signed out: a visitor again.
  ChooseMenuItem("退出登录");
  ASSERT_TRUE(ProcessEventsUntil([&] { return SessionState() == "未登录"; }, 10s));
  ListUpToTheWall(user);
  EXPECT_EQ(boxes->Seen().size(), 1u);
}

TEST_F(LoginE2eTest, ASignedInListingCutShortByTheServiceSaysItIsPartial) {
  const FakeUser user = WalledUser();
  service.AddUser(fake::kDemoSecUidWalled, user);
  ListUpToTheWall(user);
  ClickInLiveView(QString(), false);
  ASSERT_TRUE(WaitForSettledRows(41, 60s, 1500ms)) << Store().RowCount();
  // The service ends the session; the browser still holds its cookie.
  service.ExpireSessions();
  boxes->SetPolicy([](const SeenBox&) { return false; });
  TypeLinkAndClickStart(service.ProfileShortLink(fake::kDemoSecUidWalled));
  ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes->WithText("获取中断，已获取18个作品").empty(); }, 40s))
      << Store().RowCount();
  EXPECT_FALSE(LiveViewShows(kWallTitle)) << "signed in: no wall";
  EXPECT_EQ(Store().RowCount(), 18);
  ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes->AnyOpen(); }, 10s));
  EXPECT_GE(boxes->WithText("获取中断，已获取18个作品")[0].goneMs - boxes->WithText("获取中断，已获取18个作品")[0].shownMs,
            4500);
}

}  // namespace
}  // namespace tavrimo::e2e
