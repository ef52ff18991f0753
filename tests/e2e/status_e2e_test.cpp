// What the window says while it works, with the real hidden Chromium against the fake: each way a listing ends in
// its own words in the status line (and the check window only for a check), the rows of a one-at-a-time run waiting
// in words, a stop said as a stop, Enter and a double click, and nothing offered on an empty list.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <string>
#include <vector>

#include "app/core_bindings.h"
#include "app/qt_program.h"
#include "e2e_app.h"
#include "fixtures/closed_port.h"
#include "listing/listing_activity.h"
#include "listing/sign_in_rule.h"
#include "ui/live_view_window.h"
#include "ui/main_window.h"
#include "ui/status_line.h"
#include "ui/video_list_model.h"
#include "ui/video_list_proxy.h"

namespace tavrimo {
namespace e2e {
namespace {


constexpr char kCheckTitle[] = "请完成验证";
constexpr char kWallTitle[] = "请登录后继续";

class StatusE2eTest : public E2eTest {
 protected:
  StatusE2eTest() {
    usesDayFolder = true;
    // The check time at the program's own value: a check seen before it ends was recognised on the page.
    listingLimits.verificationMs = 20000;
  }
  void SetUp() override {
    E2eTest::SetUp();
    ListingSession& listing = ProgramListing();
    shown_ = listing.onActivity;
    listing.onActivity = [this](const Text& text) {
      said.push_back(text);
      if (shown_) shown_(text);
    };
  }
  void TearDown() override {
    ProgramListing().onActivity = shown_;
    if (LiveViewWindow* view = AppUnderTest::Get().Program().LiveViewOf(); view != nullptr && view->isVisible()) {
      view->close();
    }
    E2eTest::TearDown();
  }
  // Today's profile page, typed with the scheme in capitals: opened as typed, not resolved as a short link.
  std::string Typed(const std::string& secUid) { return "HTTP" + service.ProfileLink(secUid).substr(4); }
  std::string Line() { return Window().ActivityLine()->text().toStdString(); }
  bool LiveViewShows(const char* title) {
    LiveViewWindow* view = AppUnderTest::Get().Program().LiveViewOf();
    return view != nullptr && view->isVisible() && view->windowTitle() == QString::fromUtf8(title);
  }
  std::string Said() {
    std::string text;
    for (const Text& line : said) text += "[" + line + "] ";
    return text;
  }
  QAction* Item(const char* text) {
    for (QAction* action : Window().PopupMenu()->actions()) {
      if (action->text().toStdString() == text) return action;
    }
    ADD_FAILURE() << text;
    return nullptr;
  }

  std::vector<Text> said;

 private:
  std::function<void(const Text&)> shown_;
};

// Each end of a listing, from the click: its own words in the status line within its time, and the check window
// shown for the check alone.
TEST_F(StatusE2eTest, EachListingEndSaysItsOwnWords) {
  FakeUser none = fake::DemoUserToday(20000, "");
  none.videos.clear();
  service.AddUser("MS4wLjABAAAAbm8tcG9zdHMtYXQtYWxs", none);
  FakeUser checked = fake::DemoUserToday(20000, "");
  checked.verification = true;
  for (FakeVideo& video : checked.videos) video.id[1] = '6';
  service.AddUser("MS4wLjABAAAAY2hlY2stZmlyc3Q", checked);
  FakeUser walled = fake::DemoUserToday(20000, "");
  walled.loginWall = true;
  for (FakeVideo& video : walled.videos) video.id[1] = '7';
  service.AddUser("MS4wLjABAAAAd2FsbGVk", walled);
  const int closed = fixtures::ClosedPort();
  ASSERT_GT(closed, 0);

  const struct {
    const char* name;
    std::string link;
    std::string words;
    std::chrono::seconds within;
    const char* window;  // the live view's title that must show; null: none may
  } cases[] = {
      {"a homepage on a closed port", "HTTP://127.0.0.1:" + std::to_string(closed) + "/user/MS4wLjABAAAAY2xvc2Vk",
       kSiteUnreachableText, 15s, nullptr},
      {"a short link on a closed port", "http://127.0.0.1:" + std::to_string(closed) + "/s/iClosed1/",
       kSiteUnreachableText, 15s, nullptr},
      {"an unknown user", Typed("MS4wLjABAAAAbm9ib2R5LWtub3dz"), kNoSuchUserText, 10s, nullptr},
      {"no posts", Typed("MS4wLjABAAAAbm8tcG9zdHMtYXQtYWxs"), "获取完成，该主页没有作品", 15s, nullptr},
      {"a check", Typed("MS4wLjABAAAAY2hlY2stZmlyc3Q"), kCheckShownText, 10s, kCheckTitle},
      {"the wall", Typed("MS4wLjABAAAAd2FsbGVk"), kLoginShownText, 40s, kWallTitle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    said.clear();
    Window().ShowActivity(QString());
    QElapsedTimer clock;
    clock.start();
    TypeLinkAndClickStart(c.link);
    const bool ended = ProcessEventsUntil([&] { return Line() == c.words; }, c.within);
    EXPECT_TRUE(ended) << "after " << clock.elapsed() << " ms the line says \"" << Line() << "\"; said " << Said();
    ASSERT_FALSE(said.empty());
    // A short link that cannot be reached opens nothing.
    if (c.link.rfind("http://", 0) != 0) {
      EXPECT_EQ(said.front(), "正在打开主页…");
    }
    if (c.window != nullptr) {
      EXPECT_TRUE(LiveViewShows(c.window));
    } else {
      // Nothing opens later either, the check's fallback time included.
      ProcessEventsUntil([&] { return LiveViewShows(kCheckTitle); }, 2s);
      EXPECT_FALSE(LiveViewShows(kCheckTitle)) << "the check window opened";
    }
    if (LiveViewWindow* view = AppUnderTest::Get().Program().LiveViewOf(); view != nullptr && view->isVisible()) {
      view->close();
      ASSERT_TRUE(ProcessEventsUntil([&] { return !view->isVisible(); }, 5s));
    }
  }
  // Closing the wall keeps its rows and says how many, in the line as in the box.
  EXPECT_EQ(Line(), NotSignedInText(Store().RowCount()));
}

// A listing's progress: opening, each page with the rows so far, and the end with all of them.
TEST_F(StatusE2eTest, AListingCountsItsPagesAndEndsWithAllItsRows) {
  FakeUser user = fake::DemoUserToday(20000, "");
  for (FakeVideo& video : user.videos) video.id[1] = '8';
  ListUser("MS4wLjABAAAAcGFnZWQ", user);
  const int rows = static_cast<int>(user.videos.size());
  ASSERT_TRUE(ProcessEventsUntil([&] { return Line() == "获取完成，共" + std::to_string(rows) + "个作品"; }, 20s)) << Said();
  ASSERT_GE(said.size(), 3u) << Said();
  EXPECT_EQ(said.front(), "正在打开主页…");
  EXPECT_EQ(said[1], "已获取18个作品（第1页）");
  EXPECT_EQ(said[said.size() - 2].rfind("已获取", 0), 0u) << Said();
}

// One body at a time: every row but the one whose bytes come says "等待中"; a stop says "下载已停止" in its box and the
// line keeps it after the box has gone.
TEST_F(StatusE2eTest, OneAtATimeRowsWaitAndAStopSaysStopped) {
  UseDownloadSettings(OneBodyAtATime());
  FakeUser user = fake::DemoUserToday(400000, "");
  std::vector<FakeVideo> videos;
  for (const FakeVideo& video : user.videos) {
    if (video.imageCount == 0 && videos.size() < 5) videos.push_back(video);
  }
  user.videos = videos;
  for (FakeVideo& video : user.videos) video.id[1] = '9';
  ListUser("MS4wLjABAAAAd2FpdGluZw", user);
  service.SetMediaRate(60000);  // a body of some 30 KB takes about half a second
  ChooseMenuItem("全部下载");
  ASSERT_TRUE(ProcessEventsUntil([&] { return Store().CellText(0, kStatusColumn) == "正在下载!"; }, 30s))
      << Store().CellText(0, kStatusColumn) << " / " << Store().CellText(1, kStatusColumn);
  // While one body comes in, no other row says it downloads; rows no worker took yet, or held at the gate, say they
  // wait.
  int looks = 0, waitingSeen = 0;
  ProcessEventsUntil([&] {
    ++looks;
    int downloading = 0, waiting = 0;
    for (int row = 0; row < 5; ++row) {
      const std::string status = Store().CellText(row, kStatusColumn);
      downloading += status == "正在下载!";
      waiting += status == "等待中";
    }
    EXPECT_LE(downloading, 1) << "rows waiting their turn say they download";
    if (waiting > 0) ++waitingSeen;
    return looks > 50;
  }, 1s);
  EXPECT_GT(waitingSeen, 0) << "no row said it waits its turn";
  EXPECT_EQ(Window().windowTitle().toStdString().rfind("TavrimoV1.0 - ", 0), 0u) << Window().windowTitle().toStdString();
  ChooseMenuItem("停止下载");
  ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes->WithPrefix("下载已停止").empty(); }, 30s));
  const SeenBox stopped = boxes->WithPrefix("下载已停止").back();
  EXPECT_EQ(stopped.title, "下载已停止");
  EXPECT_EQ(stopped.text.rfind("下载已停止,已下载了", 0), 0u) << stopped.text;
  EXPECT_TRUE(boxes->WithPrefix(kDonePrefix).empty()) << "a stopped run said it was done";
  ASSERT_TRUE(ProcessEventsUntil([&] { return boxes->WithPrefix("下载已停止").back().goneMs >= 0; }, 20s));
  EXPECT_EQ(Line(), stopped.text);
  // No row is left saying it waits: those that never started say they stopped.
  for (int row = 0; row < 5; ++row) {
    const std::string status = Store().CellText(row, kStatusColumn);
    EXPECT_TRUE(status == "已停止" || status == "下载成功!") << row << ": " << status;
  }
  service.SetMediaRate(0);
}

// Enter in the link box lists as the button does; a double click on a row previews it; on an empty list neither
// preview nor download-all can be chosen.
TEST_F(StatusE2eTest, EnterStartsADoubleClickPreviewsAndAnEmptyListOffersNothing) {
  Window().VideoListView()->viewport()->update();
  QTableView* list = Window().VideoListView();
  const QPoint at(20, 20);
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &rightClick);
  ASSERT_TRUE(ProcessEventsUntil([this] { return Window().PopupMenu()->isVisible(); }, 5s));
  EXPECT_FALSE(Item("视频预览")->isEnabled());
  EXPECT_FALSE(Item("全部下载")->isEnabled());
  EXPECT_FALSE(Item("下载选中")->isEnabled());
  Window().PopupMenu()->hide();

  FakeUser user = fake::DemoUserToday(20000, "");
  user.videos.resize(3);
  for (FakeVideo& video : user.videos) video.id[1] = '3';
  service.AddUser("MS4wLjABAAAAZW50ZXI", user);
  QLineEdit* edit = Window().HomepageLinkEdit();
  edit->setText(QString::fromStdString(service.ProfileShortLink("MS4wLjABAAAAZW50ZXI")));
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(WaitForSettledRows(3)) << Store().RowCount();

  const PlayerVisit visit = PreviewAndClose(false, [this, list] {
    const QRect cell = list->visualRect(Window().ListProxy()->mapFromSource(Window().VideoList()->index(1, kTitleColumn)));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  });
  EXPECT_TRUE(visit.opened) << "a double click did not preview";
  EXPECT_EQ(visit.caption, Store().CellText(1, kTitleColumn));
}

// Where no file manager takes the folder, the person is told so, with the folder, in a box and in the status line.
TEST_F(StatusE2eTest, AFolderThatCannotBeOpenedSaysSo) {
  QtProgram& program = AppUnderTest::Get().Program();
  int asked = 0;
  program.openUrl = [&asked](const QUrl&) {
    ++asked;
    return false;
  };
  ChooseMenuItem("打开下载文件夹");
  const std::string said = "无法打开下载文件夹（未找到文件管理器）: ";
  ASSERT_TRUE(ProcessEventsUntil([&] { return Line().rfind(said, 0) == 0; }, 10s)) << Line();
  EXPECT_EQ(asked, 1);
  EXPECT_GT(Line().size(), said.size()) << "the line names the folder";
  EXPECT_TRUE(ProcessEventsUntil([&] { return !boxes->WithPrefix(said).empty(); }, 10s));

  // Where it opens, nothing is said.
  program.openUrl = [&asked](const QUrl&) {
    ++asked;
    return true;
  };
  Window().ShowActivity(QString());
  const std::size_t boxesBefore = boxes->WithPrefix(said).size();
  ChooseMenuItem("打开下载文件夹");
  ASSERT_TRUE(ProcessEventsUntil([&] { return asked == 2; }, 10s));
  EXPECT_EQ(Line(), "");
  EXPECT_EQ(boxes->WithPrefix(said).size(), boxesBefore);
  program.openUrl = nullptr;
}

}  // namespace
}  // namespace e2e
}  // namespace tavrimo
