// What the start button makes of a pasted text, end to end: a share text around the fake service's short link fills
// the list; a text without a web link, or a short link that cannot be reached, shows the timed box and opens
// nothing, not even a page script.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "e2e_app.h"
#include "platform/browser/chromium_browser.h"
#include "ui/main_window.h"

namespace tavrimo::e2e {
namespace {


constexpr char kMainCaption[] = "TavrimoV1.0";

FakeUser TwoVideos() {
  FakeUser user;
  user.videos = {{"pl1", "分享文本里的视频", 3, 100, ""}, {"pl2", "第二条", 3, 100, ""}};
  return user;
}

class PastedLinkE2eTest : public E2eTest {};

TEST_F(PastedLinkE2eTest, ShareTextHoldingTheShortLinkFillsTheList) {
  service.AddUser("2001", TwoVideos());
  const std::string shareShapes[] = {
      "长按复制此条消息，打开抖音搜索，查看TA的更多作品。 " + service.ShortLink("2001"),
      "7.43 复制打开抖音，看看【某某的作品】… " + service.ShortLink("2001") + " a@B.tx 12/31",
  };
  for (const std::string& shareText : shareShapes) {
    SCOPED_TRACE(shareText);
    PasteAndClickStart(shareText);
    EXPECT_EQ(Window().HomepageLinkEdit()->text().toStdString(), service.ShortLink("2001"))
        << "the link taken is left in the edit box";
    ASSERT_TRUE(WaitForSettledRows(2)) << "rows: " << Store().RowCount();
    EXPECT_EQ(Cells(Rows()), Cells(ExpectedRows(TwoVideos(), service)));
  }
  EXPECT_EQ(RequestsTo("/s/2001"), 2);
  EXPECT_TRUE(boxes->Seen().empty());
}

// Each refused text comes after a listed homepage and the one box names the refusal. Text without a link keeps the
// list; a short link that leads nowhere empties it and replaces the old page by a blank one so it cannot add rows. A page script typed into the box never runs (it would
// show a script alert box).
TEST_F(PastedLinkE2eTest, NoLinkOrUnreachableShortLinkShowsTheTimedBoxAndOpensNothing) {
  service.AddUser("2001", TwoVideos());
  const std::string cases[] = {"", "abc", "http://", "javascript:alert(1)", "file:///etc/passwd",
                               "ftp://127.0.0.1/x", "http://127.0.0.1:1/s/x/"};
  for (const std::string& pasted : cases) {
    SCOPED_TRACE(pasted);
    TypeLinkAndClickStart(service.ShortLink("2001"));
    ASSERT_TRUE(WaitForSettledRows(2));
    const std::size_t seenBefore = boxes->Seen().size();
    const std::uint64_t loadsBefore = Browser().LoadsFinished();
    PasteAndClickStart(pasted);
    ASSERT_TRUE(ProcessEventsUntil([&] { return boxes->Seen().size() > seenBefore && !boxes->AnyOpen(); }, 30s));
    // Text without a link leaves the list and its page as they were; a short link that leads nowhere empties it.
    const bool shortLink = pasted.rfind("http://127.0.0.1", 0) == 0;
    if (!shortLink) {
      EXPECT_TRUE(WaitForSettledRows(2)) << "a paste without a link emptied the list: " << Store().RowCount();
      EXPECT_NE(Browser().PageAddress(), "about:blank") << "the listed page was replaced";
      EXPECT_EQ(boxes->Seen().back().text, kNoHomepageLink);
      continue;
    }
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return Browser().LoadsFinished() > loadsBefore && Browser().PageAddress() == "about:blank"; }, 30s))
        << "the old page was not replaced by a blank one: " << Browser().PageAddress();
    const std::vector<SeenBox> seen = boxes->Seen();
    ASSERT_EQ(seen.size(), seenBefore + 1);
    EXPECT_EQ(seen.back().text, kNoHomepageLink);
    EXPECT_EQ(seen.back().title, kMainCaption);
    EXPECT_TRUE(WaitForSettledRows(0)) << "rows: " << Store().RowCount();
  }
  EXPECT_EQ(RequestsTo("/s/2001"), static_cast<int>(std::size(cases)));
}

TEST_F(PastedLinkE2eTest, TheBoxClosesByItself) {
  boxes->SetPolicy([](const SeenBox&) { return false; });
  TypeLinkAndClickStart("abc");
  ASSERT_TRUE(ProcessEventsUntil([this] { return !boxes->Seen().empty() && !boxes->AnyOpen(); }, 30s));
  const std::vector<SeenBox> seen = boxes->WithText(kNoHomepageLink);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_GE(seen[0].goneMs - seen[0].shownMs, 4000) << "shown for its five seconds";
}

}  // namespace
}  // namespace tavrimo::e2e
