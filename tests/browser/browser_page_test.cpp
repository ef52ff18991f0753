// The Page over the real browser, driven by the plain event loop with no window system: what it opens, the site it
// checks the session of, and a start again once the browser has ended. And the origin it takes the site from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fake_service/fake_video_service.h"
#include "fixtures/owner_thread_queue.h"
#include "platform/browser/browser_page.h"
#include "platform/browser/browser_process.h"
#include "platform/browser/browser_profile.h"
#include "platform/browser/page_origin.h"
#include "runtime/event_loop.h"

namespace tavrimo {
namespace {

TEST(OriginOf, KeepsSchemeHostAndPortOfWebAddressesOnly) {
  const struct {
    const char* address;
    const char* origin;
  } cases[] = {
      {"https://www.example.com/user/1?x=1", "https://www.example.com"},
      {"HTTP://Example.COM:8080/Path", "http://example.com:8080"},
      {"http://127.0.0.1:9/share/user/1?share_type=link", "http://127.0.0.1:9"},
      {"https://name:secret@host.test/page", "https://host.test"},
      {"https://host.test?q=1", "https://host.test"},
      {"https://host.test#top", "https://host.test"},
      {"about:blank", ""},
      {"ftp://host.test/file", ""},
      {"file:///etc/passwd", ""},
      {"http:///no-host", ""},
      {"https://:443/no-host", ""},
      {"javascript:alert(1)//https://host.test/", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OriginOf(c.address), c.origin) << c.address;
}

class BrowserPageTest : public ::testing::Test {
 protected:
  BrowserPageTest()
      : profile(data.Path()),
        browser([this](std::function<void()> routine) { loop.Post(std::move(routine)); }),
        page(browser, [this] {
          ++startsAgain;
          return false;  // the test's browser is not started again
        }) {}
  void SetUp() override {
    service.CloseEachConnection();
    ASSERT_TRUE(service.Start());
    int started = 0;
    browser.onStarted = [&](bool ok) { started = ok ? 1 : -1; };
    ASSERT_TRUE(browser.Start(devtools::FindBrowserExecutable(), profile.Directory(), ::geteuid() == 0))
        << browser.StartError();
    ASSERT_TRUE(loop.RunUntil([&] { return started != 0; }, 60000));
    ASSERT_EQ(started, 1) << browser.StartError();
  }
  void TearDown() override { browser.Close(); }

  EventLoop loop;
  fake::FakeVideoService service;
  testing::TemporaryFolder data;
  devtools::BrowserProfile profile;
  ChromiumBrowser browser;
  int startsAgain = 0;
  BrowserPage page;
};

TEST_F(BrowserPageTest, OpensForTheListingAndChecksTheSessionOfTheSiteShown) {
  service.AddUser(fake::kDemoSecUidToday, fake::DemoUserToday(100));
  EXPECT_TRUE(page.Available());
  EXPECT_EQ(page.Site(), "https://www.douyin.com/") << "the service's own site before any page";
  EXPECT_TRUE(page.ObservesAnswers());
  EXPECT_EQ(page.UserAgent(), browser.UserAgent());

  std::vector<std::string> requests;
  browser.onRequest = [&](const std::string& address) { requests.push_back(address); };
  const std::uint64_t loadsBefore = browser.LoadsFinished();
  page.SetListing(1);
  page.Open(service.ProfileLink(fake::kDemoSecUidToday));
  ASSERT_TRUE(loop.RunUntil([&] { return browser.LoadsFinished() > loadsBefore; }, 30000));
  EXPECT_EQ(page.Address(), service.ProfileLink(fake::kDemoSecUidToday));
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front(), service.ProfileLink(fake::kDemoSecUidToday)) << "reported for listing 1";
  EXPECT_EQ(page.Site(), OriginOf(service.BaseUrl()) + "/");
  EXPECT_FALSE(page.TakeWaitingForStart()) << "opened on a ready browser";

  // No session cookie on the fake's site: signed out, and whoever follows the checks hears it too.
  std::vector<bool> heard, answered;
  page.onSessionChecked = [&](bool signedIn) { heard.push_back(signedIn); };
  page.CheckSignedIn([&](bool signedIn) { answered.push_back(signedIn); });
  ASSERT_TRUE(loop.RunUntil([&] { return !answered.empty(); }, 30000));
  EXPECT_EQ(answered, std::vector<bool>{false});
  EXPECT_EQ(heard, std::vector<bool>{false});
  // Signing out clears the site and checks again.
  page.SignOut();
  ASSERT_TRUE(loop.RunUntil([&] { return heard.size() == 2; }, 30000));
  EXPECT_FALSE(heard.back());
}

TEST_F(BrowserPageTest, AnEndedBrowserIsStartedAgainWhenTheListingAsks) {
  EXPECT_TRUE(page.Available());
  EXPECT_EQ(startsAgain, 0) << "a running browser is not started again";
  browser.Close();
  EXPECT_FALSE(page.Available()) << "the start again failed";
  EXPECT_EQ(startsAgain, 1);
}

}  // namespace
}  // namespace tavrimo
