// "浏览器: 显示窗口" on a real X server: the browser comes up as an ordinary top-level window, found by its page's
// title; the choice waits for the browser's next start; the check is completed in that window by a drag of the real
// pointer, and the listing fills; the login wall raises the window, where a real click signs in and the listing
// starts again; closing the window by its keyboard shortcut ends the listing quietly, and the next "开始获取" starts
// the browser again. The Qt windows stay offscreen; only the browser is on the display (run under xvfb-run).
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core_bindings.h"
#include "app/qt_program.h"
#include "e2e_app.h"
#include "x_display.h"
#include "platform/browser/chromium_browser.h"
#include "ui/live_view_window.h"
#include "ui/main_window.h"
#include "ui/settings_window.h"

namespace tavrimo::e2e {
namespace {

using testing::XWindow;

constexpr char kProfileTitle[] = "的主页 - 抖音";  // the title of today's homepage of the fake

// A post listed at place index of a page of 18 on today's homepage: its share description or caption.
std::string TodayTitle(const FakeVideo& video, int indexInPage) {
  std::string title = video.title && !video.title->empty() ? *video.title : video.desc.value_or("");
  if (title == kBlankTitle) title += kBlankTitleNote + std::to_string(indexInPage);
  return title;
}

// The user's posts with their ids moved into a range of their own, so that no other test's saved posts match.
FakeUser Renumbered(FakeUser user, char digit) {
  for (FakeVideo& video : user.videos) video.id[1] = digit;
  return user;
}

class VisibleBrowserE2eTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs on an X display (xvfb-run)";
    ASSERT_TRUE(display.Open()) << "no X display at " << std::getenv("DISPLAY");
    ASSERT_TRUE(display.HasXTest()) << "the display has no XTest: no person's pointer to drive";
  }

  QtProgram& Program() { return AppUnderTest::Get().Program(); }

  // From here on the browser starts with its window shown; a browser running hidden is ended, as the program's
  // next start would end it, so that the next "开始获取" starts it with the choice.
  void UseTheShownBrowser() {
    DownloadSettings settings;
    settings.browserWindow = BrowserWindow::kShown;
    UseDownloadSettings(settings);
    if (!Browser().Options().visible) Browser().Close();
  }

  // The browser's window with the page titled title, once it is on the display.
  std::optional<XWindow> WaitForWindow(const std::string& title, std::chrono::milliseconds limit = 30s) {
    std::optional<XWindow> found;
    ProcessEventsUntil(
        [&] {
          found = display.WindowOf(Browser().ProcessId(), title);
          return found.has_value();
        },
        limit);
    return found;
  }

  // The value of expression in the page; undefined when it could not be had within 5 s.
  QJsonValue Evaluated(const std::string& expression) {
    auto answer = std::make_shared<std::optional<std::string>>();
    Browser().Evaluate(expression, [answer](const std::string& json) { *answer = json; });
    ProcessEventsUntil([&] { return answer->has_value(); }, 5s);
    if (!answer->has_value() || (*answer)->empty()) return QJsonValue(QJsonValue::Undefined);
    // Wrapped, since a document's top level is an array or an object.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString("[" + **answer + "]"));
    return document.isArray() ? document.array().at(0) : QJsonValue(QJsonValue::Undefined);
  }

  // Where a point of the page's viewport is on the screen. The window's frame and toolbar lie above the page, so
  // the answer is measured: the real pointer is moved into the page, and the page says where it saw it.
  bool MeasurePageOrigin(const XWindow& window) {
    if (Evaluated("window.__pointerSeen = null; window.addEventListener('mousemove', function (e) {"
                  " window.__pointerSeen = [e.clientX, e.clientY, e.isTrusted]; }, true); true") != QJsonValue(true)) {
      return false;
    }
    const QJsonArray inner = Evaluated("[innerWidth, innerHeight]").toArray();
    if (inner.size() != 2) return false;
    // The page fills the window's lower part, across its width.
    const int sx = window.x + window.width / 2;
    const int sy = window.y + window.height - inner[1].toInt() / 2;
    display.MovePointer(sx, sy);
    QJsonArray seen;
    ProcessEventsUntil(
        [&] {
          seen = Evaluated("window.__pointerSeen").toArray();
          return !seen.isEmpty();
        },
        10s);
    if (seen.size() != 3 || seen[2] != QJsonValue(true)) return false;
    originX = sx - seen[0].toInt();
    originY = sy - seen[1].toInt();
    return true;
  }

  // Moves the real pointer to the page's point (x, y) and waits until the page has seen it there.
  bool PointerTo(int x, int y) {
    display.MovePointer(originX + x, originY + y);
    return ProcessEventsUntil([&] { return Evaluated("window.__pointerSeen") == QJsonArray{x, y, true}; }, 10s);
  }

  testing::XDisplay display;
  int originX = 0, originY = 0;  // the page's viewport origin on the screen
};

// The choice made in "设置" leaves the running browser as it is; the browser's next start comes up as a top-level
// window of its own, titled by the page it shows, and lists as the hidden one does.
TEST_F(VisibleBrowserE2eTest, TheChoiceWaitsForTheBrowsersNextStartWhichShowsItsWindow) {
  // A hidden browser, as the program starts it by default (a test before this one may have left a shown one).
  if (Browser().Options().visible) {
    Browser().Close();
    ASSERT_TRUE(Program().Page().Available());
  }
  ASSERT_TRUE(ProcessEventsUntil([&] { return Browser().CurrentState() == ChromiumBrowser::State::kReady; }, 60s));
  const pid_t hidden = Browser().ProcessId();
  ASSERT_FALSE(Browser().Options().visible);
  ASSERT_FALSE(display.AnyWindowOf(hidden)) << "a hidden browser has no window: " << display.Described();

  // A person's choice in the settings window, from the menu.
  bool chosen = false;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    SettingsWindow* settings = VisibleTopLevel<SettingsWindow>();
    if (settings == nullptr || chosen) return;
    chosen = true;
    settings->BrowserBox()->setCurrentIndex(settings->BrowserBox()->findText(QStringLiteral("显示窗口")));
    settings->OkButton()->click();
  });
  driver.start(10);
  ChooseMenuItem("设置");
  ASSERT_TRUE(ProcessEventsUntil([&] { return chosen && VisibleTopLevel<SettingsWindow>() == nullptr; }, 10s));
  driver.stop();

  // Still the same hidden browser, for as long as a homepage takes to list.
  const FakeUser user = Renumbered(fake::DemoUserToday(40000, ""), '3');
  ListUser(fake::kDemoSecUidToday, user);
  EXPECT_EQ(Browser().ProcessId(), hidden);
  EXPECT_FALSE(Browser().Options().visible);
  EXPECT_FALSE(display.AnyWindowOf(hidden)) << display.Described();

  // Its next start, at the next "开始获取" once it has ended, shows the window.
  Browser().Close();
  TypeLinkAndClickStart(service.ProfileShortLink(fake::kDemoSecUidToday));
  const std::optional<XWindow> window = WaitForWindow(kProfileTitle);
  ASSERT_TRUE(window.has_value()) << "no window of the browser on the display: " << display.Described();
  EXPECT_NE(Browser().ProcessId(), hidden);
  EXPECT_TRUE(Browser().Options().visible);
  EXPECT_GE(window->width, 640) << display.Described();
  EXPECT_GE(window->height, 400) << display.Described();
  ASSERT_TRUE(WaitForSettledRows(static_cast<int>(user.videos.size()), 60s, 1500ms)) << Store().RowCount();
  EXPECT_EQ(Rows().front().title, TodayTitle(user.videos.front(), 0));
  EXPECT_TRUE(Program().LiveViewOf() == nullptr) << "no live view of a browser with its own window";
  EXPECT_TRUE(boxes->Seen().empty());
}

// The check shows in the browser's own window, not in a live view; a drag of the real pointer across it completes
// it and every post is listed.
TEST_F(VisibleBrowserE2eTest, TheCheckIsCompletedInTheWindowByADragOfTheRealPointer) {
  UseTheShownBrowser();
  FakeUser checked = Renumbered(fake::DemoUserToday(40000, ""), '6');
  checked.verification = true;
  service.AddUser(fake::kDemoSecUidChecked, checked);
  TypeLinkAndClickStart(service.ProfileShortLink(fake::kDemoSecUidChecked));
  const std::optional<XWindow> window = WaitForWindow(kProfileTitle);
  ASSERT_TRUE(window.has_value()) << "no window of the browser on the display: " << display.Described();
  // Another window over it, until the listing's wait for the check has passed and the browser's window is raised.
  const unsigned long cover = display.Cover();
  ASSERT_NE(cover, 0u);
  ASSERT_TRUE(ProcessEventsUntil([&] { return display.IsOver(window->id, cover); }, 20s))
      << "the window was not raised for the check; " << display.Described();
  EXPECT_TRUE(Program().LiveViewOf() == nullptr) << "a live view of a browser with its own window";
  EXPECT_EQ(Store().RowCount(), 0);
  ASSERT_TRUE(ProcessEventsUntil(
      [&] {
        return Evaluated("getComputedStyle(document.getElementById('captcha')).display") == QJsonValue("block");
      },
      20s))
      << "the page shows no check";
  ASSERT_TRUE(MeasurePageOrigin(*window)) << "the page never saw the pointer; " << display.Described();

  // The knob and its track, where the page has laid them out.
  const QJsonArray layout = Evaluated(
      "(function () { var k = document.getElementById('knob').getBoundingClientRect();"
      " var t = document.getElementById('track').getBoundingClientRect();"
      " return [Math.round(k.left + k.width / 2), Math.round(k.top + k.height / 2), Math.round(t.right)]; })()")
                                .toArray();
  ASSERT_EQ(layout.size(), 3) << "the page has no knob and track";
  const int knobX = layout[0].toInt(), knobY = layout[1].toInt(), trackEnd = layout[2].toInt();

  // A person's drag: down on the knob, across the track in steps the page follows, up past its end.
  ASSERT_TRUE(PointerTo(knobX, knobY));
  display.Button(true);
  for (int x = knobX + 20; x < trackEnd + 20; x += 20) ASSERT_TRUE(PointerTo(x, knobY)) << x;
  ASSERT_TRUE(PointerTo(trackEnd + 20, knobY));
  display.Button(false);
  ASSERT_TRUE(WaitForSettledRows(static_cast<int>(checked.videos.size()), 60s, 1500ms)) << Store().RowCount();
  EXPECT_EQ(service.VerificationsCompleted(), 1);
  std::vector<std::string> titles, expected;
  for (const VideoRow& row : Rows()) titles.push_back(row.title);
  for (std::size_t i = 0; i < checked.videos.size(); ++i) {
    expected.push_back(TodayTitle(checked.videos[i], static_cast<int>(i % 18)));
  }
  EXPECT_EQ(titles, expected);
  EXPECT_TRUE(Program().LiveViewOf() == nullptr);
  EXPECT_TRUE(boxes->Seen().empty()) << boxes->Seen().front().text;
}

// Today's homepage behind a login wall: a visitor sees its first page without the 3 newest posts, then the wall.
FakeUser WalledUser() {
  FakeUser user = Renumbered(fake::DemoUserToday(20000, ""), '7');
  user.loginWall = true;
  return user;
}

// A homepage of 108 posts in pages of 18, each drawn a while after it came: its listing takes several seconds.
FakeUser SlowUser() {
  FakeUser user;
  user.generation = fake::Generation::kToday;
  user.pageSize = 18;
  user.drawDelayMs = 500;
  for (int i = 0; i < 108; ++i) {
    user.videos.emplace_back(std::to_string(7610000000000000000ull + static_cast<unsigned long long>(i)),
                             "第" + std::to_string(i + 1) + "个作品", 3, 100);
  }
  return user;
}

// Closed by a person (Ctrl+W on its only tab) while the listing pages, the browser's window ends the listing without
// a word, as closing the check window does, and the rows listed stay. The next "开始获取" starts the browser again
// with its window; at the login wall the window is raised, a real click on the page's login in it signs in, and the
// listing starts again and lists every post once.
TEST_F(VisibleBrowserE2eTest, ClosingTheWindowEndsTheListingQuietlyAndTheNextStartListsAgain) {
  UseTheShownBrowser();
  const FakeUser slow = SlowUser();
  service.AddUser(fake::kDemoSecUidToday, slow);
  const FakeUser walled = WalledUser();
  service.AddUser(fake::kDemoSecUidWalled, walled);

  TypeLinkAndClickStart(service.ProfileShortLink(fake::kDemoSecUidToday));
  std::optional<XWindow> window = WaitForWindow(kProfileTitle);
  ASSERT_TRUE(window.has_value()) << "no window of the browser on the display: " << display.Described();
  ASSERT_TRUE(ProcessEventsUntil([&] { return Store().RowCount() >= 18 && ProgramListing().Paging(); }, 30s))
      << "rows " << Store().RowCount();
  ASSERT_TRUE(MeasurePageOrigin(*window));  // the pointer rests in the window, as a person's hand does
  const pid_t first = Browser().ProcessId();
  boxes->SetPolicy([](const SeenBox&) { return false; });  // any box would stay, to be seen
  display.Chord({"Control_L"}, "w");
  ASSERT_TRUE(ProcessEventsUntil([&] { return Browser().CurrentState() != ChromiumBrowser::State::kReady; }, 20s))
      << "the browser went on after its window was closed; " << display.Described();
  const int kept = Store().RowCount();
  EXPECT_EQ(Browser().CurrentState(), ChromiumBrowser::State::kLost);
  EXPECT_LT(kept, static_cast<int>(slow.videos.size())) << "the window was closed after the listing had ended";
  EXPECT_FALSE(ProgramListing().Paging());
  EXPECT_TRUE(ProcessEventsUntil([&] { return !display.AnyWindowOf(first); }, 10s)) << display.Described();
  EXPECT_TRUE(WaitForSettledRows(kept, 5s)) << "the rows listed stay, and no more come: " << Store().RowCount();
  // Quiet: no "浏览器意外退出", which would have opened as the browser's end was seen.
  EXPECT_TRUE(boxes->Seen().empty()) << boxes->Seen().front().text;

  // The next "开始获取" starts the browser again, with its window; at the wall a real click signs in.
  boxes->SetPolicy([](const SeenBox&) { return true; });
  TypeLinkAndClickStart(service.ProfileShortLink(fake::kDemoSecUidWalled));
  window = WaitForWindow(kProfileTitle);
  ASSERT_TRUE(window.has_value()) << "no window of the started browser: " << display.Described();
  EXPECT_NE(Browser().ProcessId(), first);
  const unsigned long cover = display.Cover();
  auto showsLogin = [&] {
    return Evaluated("getComputedStyle(document.getElementById('login')).display") == QJsonValue("block");
  };
  ASSERT_TRUE(ProcessEventsUntil([&] { return display.IsOver(window->id, cover) && showsLogin(); }, 40s))
      << "the window was not raised at the wall; rows " << Store().RowCount() << "; " << display.Described();
  EXPECT_EQ(Store().RowCount(), 18) << "a visitor's first page";
  EXPECT_TRUE(Program().LiveViewOf() == nullptr) << "a live view of a browser with its own window";
  ASSERT_TRUE(MeasurePageOrigin(*window));
  ASSERT_TRUE(PointerTo(300, 300));
  display.Button(true);
  display.Button(false);
  ASSERT_TRUE(WaitForSettledRows(static_cast<int>(walled.videos.size()), 60s, 1500ms))
      << "rows " << Store().RowCount() << ", logins " << service.Logins();
  std::vector<std::string> titles, expected;
  for (const VideoRow& row : Rows()) titles.push_back(row.title);
  for (std::size_t i = 0; i < walled.videos.size(); ++i) {
    expected.push_back(TodayTitle(walled.videos[i], static_cast<int>(i % 18)));
  }
  EXPECT_EQ(titles, expected) << "the newest first, every post once, in order";
  EXPECT_EQ(service.Logins(), 1);
  EXPECT_TRUE(boxes->Seen().empty()) << boxes->Seen().front().text;
}

}  // namespace
}  // namespace tavrimo::e2e
