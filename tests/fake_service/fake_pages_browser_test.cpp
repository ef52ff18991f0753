// The fake service's pages in the real browser engine: today's security script signs every request once, the
// pages ask for their next page when scrolled to the end, and a verification holds the list back until done.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "fake_service/fake_video_service.h"
#include "gui/gui_test_support.h"

namespace tavrimo::fake {
namespace {

using tavrimo::testing::ProcessEventsUntil;

// The view is declared after the service and so is destroyed first, while the server its page
// talks to still exists. Tests add their users after SetUp, when the service is already running.
class FakePagesBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service.CloseEachConnection();
    ASSERT_TRUE(service.Start());
    view.resize(400, 300);
    view.show();
  }

  // The page's value of a script expression.
  QVariant Run(const QString& script) {
    QVariant result;
    bool done = false;
    // The script's value arrives later through this callback, which writes to locals by reference,
    // so Run turns the event loop until it has come. If the wait fails, the test records a failure
    // and the caller gets an invalid QVariant.
    view.page()->runJavaScript(script, [&](const QVariant& value) {
      result = value;
      done = true;
    });
    EXPECT_TRUE(ProcessEventsUntil([&] { return done; }));
    return result;
  }

  int RenderedPosts() { return Run("document.querySelectorAll('.post').length").toInt(); }

  // Scrolls the document to its end whenever it has grown, until `pages` list pages were served and rendered.
  bool ScrollUntil(int pages, int posts) {
    // The posts must match exactly, so a post rendered twice keeps the condition false, while more
    // pages than asked for are accepted. Scrolling again on each poll matters because a newly
    // rendered page moves the end of the document.
    return ProcessEventsUntil([&] {
      if (service.ListPagesServed() >= pages && RenderedPosts() == posts) return true;
      Run("window.scrollTo(0, document.documentElement.scrollHeight)");
      return false;
    });
  }

  // The space put before the prefix ties it to the start of an address in the log line, so the
  // same text deeper inside a path does not count.
  bool RequestedUnder(const std::string& prefix) {
    for (const std::string& line : service.RequestLog())
      if (line.find(" " + prefix) != std::string::npos) return true;
    return false;
  }

  FakeVideoService service;
  QWebEngineView view;
};

TEST_F(FakePagesBrowserTest, TodaysProfileSignsEachRequestOnceAndPagesAsItScrolls) {
  struct Case {
    const char* secUid;
    bool throughFetch;
  } cases[] = {{"MS4wLjABAAAAbGlzdC1ieS14aHI", false}, {"MS4wLjABAAAAbGlzdC1ieS1mZXRjaA", true}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.throughFetch ? "fetch" : "XMLHttpRequest");
    FakeUser user = DemoUserToday(100);
    user.listThroughFetch = c.throughFetch;
    // Gives the second user other ids of the same length: the second character becomes '1' in the
    // first round and '2' in the next.
    for (FakeVideo& video : user.videos) video.id[1] = static_cast<char>('1' + round);
    service.AddUser(c.secUid, user);
    view.load(QUrl(QString::fromStdString(service.ShareLink(c.secUid))));
    // The service's counters run on through both rounds, so expectations are totals: the first
    // page of round 0 is page 1 and that of round 1 is page 4. Each user's 41 posts fill three
    // pages of 18, 18 and 5.
    ASSERT_TRUE(ProcessEventsUntil([&] { return service.ListPagesServed() == 3 * round + 1; }));
    EXPECT_EQ(view.url().toString().toStdString(), service.ProfileLink(c.secUid)) << "the share address redirects";
    ASSERT_TRUE(ScrollUntil(3 * round + 3, 41));
    QString ids = Run("Array.prototype.map.call(document.querySelectorAll('.post'), function (p) {"
                      "  return p.textContent; }).join('\\n')").toString();
    QStringList expected;
    for (const FakeVideo& video : user.videos) expected << QString::fromStdString(video.desc.value_or(video.id));
    EXPECT_EQ(ids, expected.join('\n')) << "every post once, in order";
    ++round;
    EXPECT_TRUE(ProcessEventsUntil([&] { return service.DecoyRequests() == 3 * round; }))
        << "profile, favourites and comments";
    EXPECT_EQ(service.RefusedListRequests(), 0);
    // An exact count also shows that the page asks for nothing more once the last page is in.
    EXPECT_EQ(service.ListRequests(), 3 * round);
  }
}

TEST_F(FakePagesBrowserTest, AnUnsignedRequestOfThePagesOwnXmlHttpRequestIsSignedByItsScript) {
  FakeUser user = DemoUserToday(100);
  service.AddUser(kDemoSecUidToday, user);
  view.load(QUrl(QString::fromStdString(service.ProfileLink(kDemoSecUidToday))));
  // The script below reads the page's own cursor variable, so the first page must have been served
  // and rendered before it runs.
  ASSERT_TRUE(ProcessEventsUntil([&] { return service.ListPagesServed() == 1 && RenderedPosts() == 18; }));
  // The address carries neither msToken nor a_bogus; those have to come from the page's script.
  // Setting nextIds to null first lets the loop below tell an answer still under way from one that
  // has arrived, and the closing 0 gives the script a plain value to return.
  Run("window.nextIds = null; var x = new XMLHttpRequest();"
      "x.open('GET', location.origin + '/aweme/v1/web/aweme/post/?device_platform=webapp&aid=6383"
      "&channel=channel_pc_web&sec_user_id=' + secUid + '&max_cursor=' + cursor + '&count=18');"
      "x.onload = function () { window.nextIds = JSON.parse(x.responseText).aweme_list.map("
      "  function (p) { return p.aweme_id; }).join(','); }; x.send(); 0");
  QVariant ids;
  ASSERT_TRUE(ProcessEventsUntil([&] { return !(ids = Run("window.nextIds")).isNull(); }));
  QStringList expected;
  for (std::size_t i = 18; i < 36; ++i) expected << QString::fromStdString(user.videos[i].id);
  EXPECT_EQ(ids.toString(), expected.join(','));
  EXPECT_EQ(service.RefusedListRequests(), 0);
}

TEST_F(FakePagesBrowserTest, AVerificationHoldsEverySignedRequestBackUntilItIsDone) {
  FakeUser user = DemoUserToday(100);
  user.verification = true;
  service.AddUser(kDemoSecUidToday, user);
  bool loaded = false;
  QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
  view.load(QUrl(QString::fromStdString(service.ProfileLink(kDemoSecUidToday))));
  ASSERT_TRUE(ProcessEventsUntil([&] { return loaded; }));
  ASSERT_TRUE(ProcessEventsUntil(
      [&] { return Run("getComputedStyle(document.getElementById('captcha')).display").toString() == "block"; }));
  // Checked once the verification is on display and before the click, the moment at which a
  // request sent too early would already be in the log.
  EXPECT_FALSE(RequestedUnder("/aweme/v1/web/"));
  EXPECT_EQ(service.VerificationsCompleted(), 0);
  Run("document.getElementById('verify').click(); 0");
  ASSERT_TRUE(ProcessEventsUntil([&] { return service.ListPagesServed() == 1 && RenderedPosts() == 18; }));
  EXPECT_EQ(service.VerificationsCompleted(), 1);
  EXPECT_EQ(Run("getComputedStyle(document.getElementById('captcha')).display").toString(), "none");
}

TEST_F(FakePagesBrowserTest, The2020HomepagePagesAsItScrolls) {
  FakeUser user = DemoUser2020(100);
  service.AddUser(kDemoSecUid2020, user);
  view.load(QUrl(QString::fromStdString(service.HomepageLink(kDemoSecUid2020))));
  ASSERT_TRUE(ProcessEventsUntil([&] { return service.ListPagesServed() == 1; }));
  // The 30 posts come as one page of 21 and one of 9, so a single further request must complete
  // the list.
  ASSERT_TRUE(ScrollUntil(2, 30));
  EXPECT_EQ(service.ListRequests(), 2);
  EXPECT_TRUE(RequestedUnder("/web/api/v2/aweme/post/?_signature="));
}

}  // namespace
}  // namespace tavrimo::fake

// A main of its own is needed because the fixture holds a widget, and Qt requires a QApplication
// before any widget exists. The headless setup comes before that application is made.
int main(int argc, char** argv) {
  tavrimo::testing::PrepareHeadlessQt();
  QApplication application(argc, argv);
  // Every test destroys its view, often the last window, and that must not tell the application to
  // quit while other tests are still to run.
  application.setQuitOnLastWindowClosed(false);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
