// The fake service's pages in the real browser: today's security script signs every request once, the pages ask
// for their next page when scrolled to the end, and a verification holds the list back until a person's drag.
#include <gtest/gtest.h>

#include <string>

#include "browser_test_support.h"
#include "fake_service/fake_video_service.h"
#include "fixtures/video_list_fixture.h"

namespace tavrimo::fake {
namespace {

using namespace std::chrono_literals;

class FakePagesBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service.CloseEachConnection();
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(b.Ready()) << b.browser.StartError();
  }

  bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    return b.queue.RunUntil(done, limit);
  }
  std::string Run(const std::string& script) { return b.Run(script); }
  int RenderedPosts() { return std::atoi(Run("document.querySelectorAll('.post').length").c_str()); }

  // Scrolls the document to its end whenever it has grown, until `pages` list pages were served and rendered.
  bool ScrollUntil(int pages, int posts) {
    return ProcessEventsUntil([&] {
      if (service.ListPagesServed() >= pages && RenderedPosts() == posts) return true;
      Run("window.scrollTo(0, document.documentElement.scrollHeight)");
      return false;
    });
  }

  // A person's drag with the mouse, from one point of the page to another, in steps.
  void Drag(double fromX, double toX, double y) {
    PageMouseInput input;
    input.x = fromX;
    input.y = y;
    input.type = PageMouseInput::Type::kMove;
    b.browser.Mouse(input);
    input.type = PageMouseInput::Type::kPress;
    input.button = PageMouseInput::Button::kLeft;
    input.buttons = 1;
    input.clickCount = 1;
    b.browser.Mouse(input);
    for (int step = 1; step <= 10; ++step) {
      input.type = PageMouseInput::Type::kMove;
      input.button = PageMouseInput::Button::kNone;
      input.x = fromX + (toX - fromX) * step / 10;
      b.browser.Mouse(input);
    }
    input.type = PageMouseInput::Type::kRelease;
    input.button = PageMouseInput::Button::kLeft;
    input.buttons = 0;
    b.browser.Mouse(input);
  }

  bool RequestedUnder(const std::string& prefix) {
    for (const std::string& line : service.RequestLog())
      if (line.find(" " + prefix) != std::string::npos) return true;
    return false;
  }

  FakeVideoService service;
  testing::BrowserUnderTest b;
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
    for (FakeVideo& video : user.videos) video.id[1] = static_cast<char>('1' + round);
    service.AddUser(c.secUid, user);
    b.browser.Navigate(service.ShareLink(c.secUid));
    ASSERT_TRUE(ProcessEventsUntil([&] { return service.ListPagesServed() == 3 * round + 1; }));
    EXPECT_EQ(b.browser.PageAddress(), service.ProfileLink(c.secUid)) << "the share address redirects";
    ASSERT_TRUE(ScrollUntil(3 * round + 3, 41));
    const std::string ids = Run("Array.prototype.map.call(document.querySelectorAll('.post'), function (p) {"
                                "  return p.textContent; }).join('|')");
    std::string expected;
    for (const FakeVideo& video : user.videos) expected += (expected.empty() ? "" : "|") + video.desc.value_or(video.id);
    EXPECT_EQ(ids, fixtures::JsonString(expected)) << "every post once, in order";
    ++round;
    EXPECT_TRUE(ProcessEventsUntil([&] { return service.DecoyRequests() == 3 * round; }))
        << "profile, favourites and comments";
    EXPECT_EQ(service.RefusedListRequests(), 0);
    EXPECT_EQ(service.ListRequests(), 3 * round);
  }
}

TEST_F(FakePagesBrowserTest, AnUnsignedRequestOfThePagesOwnXmlHttpRequestIsSignedByItsScript) {
  FakeUser user = DemoUserToday(100);
  service.AddUser(kDemoSecUidToday, user);
  b.browser.Navigate(service.ProfileLink(kDemoSecUidToday));
  ASSERT_TRUE(ProcessEventsUntil([&] { return service.ListPagesServed() == 1 && RenderedPosts() == 18; }));
  Run("window.nextIds = null; var x = new XMLHttpRequest();"
      "x.open('GET', location.origin + '/aweme/v1/web/aweme/post/?device_platform=webapp&aid=6383"
      "&channel=channel_pc_web&sec_user_id=' + secUid + '&max_cursor=' + cursor + '&count=18');"
      "x.onload = function () { window.nextIds = JSON.parse(x.responseText).aweme_list.map("
      "  function (p) { return p.aweme_id; }).join(','); }; x.send(); 0");
  std::string ids;
  ASSERT_TRUE(ProcessEventsUntil([&] { return (ids = Run("window.nextIds")) != "null"; }));
  std::string expected;
  for (std::size_t i = 18; i < 36; ++i) expected += (expected.empty() ? "" : ",") + user.videos[i].id;
  EXPECT_EQ(ids, "\"" + expected + "\"");
  EXPECT_EQ(service.RefusedListRequests(), 0);
}

// SendFromPage: the address reaches the page's script as the very text given, whatever quotes, backslashes or bytes
// that are not UTF-8 it holds (the last become U+FFFD), and the page's own request object sends it, so its script
// signs it and the service serves the next page.
TEST_F(FakePagesBrowserTest, ARequestSentFromThePageLeavesAsGivenAndIsSignedByItsScript) {
  struct Case {
    const char* name;
    std::string extra;   // appended to the next page's address
    std::string leaves;  // what the request that leaves the page holds of it, as the browser writes it
    std::string served;  // the parameter the service reads back from it
  };
  const Case cases[] = {
      {"plain", "", "&count=18", "count=18"},
      {"quotes and a backslash", "&note=it's\"q\"\\');x('", "&note=it", "note=it's\"q\"\\');x('"},
      {"not UTF-8", "&note=a\xff" "b", "&note=a%EF%BF%BDb", "note=a\xef\xbf\xbd" "b"},
  };
  FakeUser user = DemoUserToday(200);
  service.AddUser(kDemoSecUidToday, user);
  b.browser.Navigate(service.ProfileLink(kDemoSecUidToday));
  ASSERT_TRUE(ProcessEventsUntil([&] { return service.ListPagesServed() == 1 && RenderedPosts() == 18; }));
  int served = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cursor = Run("String(cursor)");
    ASSERT_GE(cursor.size(), 2u) << cursor;  // a JSON text: "..."
    const std::string address = service.BaseUrl() + "/aweme/v1/web/aweme/post/?device_platform=webapp&aid=6383"
                                "&channel=channel_pc_web&sec_user_id=" + std::string(kDemoSecUidToday) +
                                "&max_cursor=" + cursor.substr(1, cursor.size() - 2) + "&count=18" + c.extra;
    std::string left;
    b.browser.onRequest = [&](const std::string& request) {
      if (request.find("/aweme/post/") != std::string::npos) left = request;
    };
    b.browser.SendFromPage(address);
    // The service may count the page before the browser's report of the request has reached this thread.
    ASSERT_TRUE(ProcessEventsUntil([&] { return service.ListPagesServed() == served + 1 && !left.empty(); }))
        << "served " << service.ListPagesServed() << ", seen leaving: " << left;
    ++served;
    EXPECT_NE(left.find(c.leaves), std::string::npos) << left;
    std::string seen;  // the service's last list request, its parameters read back
    for (const std::string& line : service.RequestLog())
      if (line.find("/aweme/post/") != std::string::npos) seen = line;
    EXPECT_NE(seen.find(c.served), std::string::npos) << seen;
    EXPECT_EQ(service.RefusedListRequests(), 0);
  }
  b.browser.onRequest = nullptr;
}

TEST_F(FakePagesBrowserTest, AVerificationHoldsEverySignedRequestBackUntilAPersonDragsItsSlider) {
  FakeUser user = DemoUserToday(100);
  user.verification = true;
  service.AddUser(kDemoSecUidToday, user);
  ASSERT_TRUE(b.Open(service.ProfileLink(kDemoSecUidToday)));
  ASSERT_TRUE(ProcessEventsUntil(
      [&] { return Run("getComputedStyle(document.getElementById('captcha')).display") == "\"block\""; }));
  EXPECT_FALSE(RequestedUnder("/aweme/v1/web/"));
  // A script's own events are not a person's: the check stays.
  Run("var k = document.getElementById('knob');"
      "k.dispatchEvent(new MouseEvent('mousedown', {clientX: 40, clientY: 120, bubbles: true}));"
      "window.dispatchEvent(new MouseEvent('mousemove', {clientX: 320, clientY: 120}));"
      "window.dispatchEvent(new MouseEvent('mouseup', {clientX: 320, clientY: 120})); 0");
  // A drag that stops short is not enough either.
  Drag(40, 150, 120);
  ProcessEventsUntil([] { return false; }, 500ms);
  EXPECT_EQ(service.VerificationsCompleted(), 0);
  EXPECT_EQ(service.ListPagesServed(), 0);
  Drag(40, 310, 120);
  ASSERT_TRUE(ProcessEventsUntil([&] { return service.ListPagesServed() == 1 && RenderedPosts() == 18; }));
  EXPECT_EQ(service.VerificationsCompleted(), 1);
  EXPECT_EQ(Run("getComputedStyle(document.getElementById('captcha')).display"), "\"none\"");
}

// The security script takes a browser for a robot by what the page reads of it; such a browser is shown the check
// and asks for no list. (The missing Sec-CH-UA header, the rule a page cannot lie about, is the end-to-end tests'.)
TEST_F(FakePagesBrowserTest, TodaysPageShowsARobotItsCheckAndAsksForNoList) {
  service.AddUser(kDemoSecUidToday, DemoUserToday(100));
  struct Case {
    const char* name;
    const char* script;
  } cases[] = {
      {"webdriver", "Object.defineProperty(navigator, 'webdriver', {get: () => true});"},
      {"headless agent",
       "Object.defineProperty(navigator, 'userAgent', {get: () => 'Mozilla/5.0 HeadlessChrome/156.0.0.0'});"},
      {"no client hints", "Object.defineProperty(navigator, 'userAgentData', {get: () => undefined});"},
      {"no brands",
       "Object.defineProperty(navigator, 'userAgentData', {get: () => ({brands: [], mobile: false, platform: ''})});"},
      {"a headless brand",
       "Object.defineProperty(navigator, 'userAgentData', {get: () => ({brands: [{brand: 'HeadlessChrome', version: "
       "'156'}], mobile: false, platform: 'Linux'})});"},
      {"a screen smaller than the window", "Object.defineProperty(screen, 'width', {get: () => outerWidth - 1});"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::BrowserUnderTest lied;  // a browser of its own, so that each lie is the only one
    ASSERT_TRUE(lied.Ready());
    lied.browser.AddScriptOnNewDocument(c.script);
    ASSERT_TRUE(lied.Open(service.ProfileLink(kDemoSecUidToday)));
    EXPECT_TRUE(lied.queue.RunUntil(
        [&] { return lied.Run("getComputedStyle(document.getElementById('captcha')).display") == "\"block\""; }));
    EXPECT_EQ(lied.Run("looksAutomated()"), "true");
  }
  EXPECT_EQ(service.ListRequests(), 0);
  EXPECT_EQ(service.ListPagesServed(), 0);
  // The same browser without a lie is a person's.
  testing::BrowserUnderTest honest;
  ASSERT_TRUE(honest.Ready());
  ASSERT_TRUE(honest.Open(service.ProfileLink(kDemoSecUidToday)));
  EXPECT_EQ(honest.Run("looksAutomated()"), "false");
  EXPECT_TRUE(honest.queue.RunUntil([&] { return service.ListPagesServed() == 1; }));
}

TEST_F(FakePagesBrowserTest, The2020HomepagePagesAsItScrolls) {
  FakeUser user = DemoUser2020(100);
  service.AddUser(kDemoSecUid2020, user);
  b.browser.Navigate(service.HomepageLink(kDemoSecUid2020));
  ASSERT_TRUE(ProcessEventsUntil([&] { return service.ListPagesServed() == 1; }));
  ASSERT_TRUE(ScrollUntil(2, 30));
  EXPECT_EQ(service.ListRequests(), 2);
  EXPECT_TRUE(RequestedUnder("/web/api/v2/aweme/post/?_signature="));
}

// The text of every rendered post, in order, as the page's script returns it (a JSON text).
std::string RenderedTexts(testing::BrowserUnderTest& b) {
  return b.Run("Array.prototype.map.call(document.querySelectorAll('.post'), function (p) {"
               "  return p.textContent; }).join('|')");
}

std::string Joined(const std::vector<FakeVideo>& videos) {
  std::string texts;
  for (const FakeVideo& video : videos) texts += (texts.empty() ? "" : "|") + video.desc.value_or(video.id);
  return fixtures::JsonString(texts);
}

TEST_F(FakePagesBrowserTest, APostsPageAsksForThePostOnceWithASignedDetailRequest) {
  service.AddMix(kDemoMixId, DemoMix());
  const FakeMix mix = DemoMix();
  int round = 0;
  for (std::size_t i : {std::size_t{0}, std::size_t{2}}) {  // a video, and an image post whose page is a note
    const FakeVideo& post = mix.videos[i];
    SCOPED_TRACE(post.id);
    b.browser.Navigate(service.PostShortLink(post.id));
    ++round;
    ASSERT_TRUE(ProcessEventsUntil([&] { return RenderedPosts() == 1 && service.DetailRequests() == round; }));
    EXPECT_EQ(b.browser.PageAddress(), service.PostPage(post.id)) << "short link, share address, page";
    EXPECT_EQ(RenderedTexts(b), Joined({post})) << "the detail answer held the post: its request was signed";
    // The post's page beside it asks for the mix the post is in: a request a post's listing must leave alone.
    EXPECT_TRUE(ProcessEventsUntil([&] { return service.SourcePagesServed() == round; }));
    ProcessEventsUntil([] { return false; }, 1s);
    EXPECT_EQ(service.DetailRequests(), round) << "one detail request per page";
    int signedDetails = 0;
    for (const std::string& line : service.RequestLog()) {
      if (line.find(" /aweme/v1/web/aweme/detail/?") == std::string::npos) continue;
      EXPECT_NE(line.find("a_bogus="), std::string::npos) << line;
      if (line.find("aweme_id=" + post.id) != std::string::npos) ++signedDetails;
    }
    EXPECT_EQ(signedDetails, 1);
  }
}

TEST_F(FakePagesBrowserTest, AMixsPagePagesThroughEveryPostInOrderAsItScrolls) {
  service.AddMix(kDemoMixId, DemoMix());
  b.browser.Navigate(service.MixPage(kDemoMixId));
  ASSERT_TRUE(ProcessEventsUntil([&] {
    if (service.SourcePagesServed() >= 3 && RenderedPosts() == 23) return true;
    Run("window.scrollTo(0, document.documentElement.scrollHeight)");
    return false;
  }));
  EXPECT_EQ(RenderedTexts(b), Joined(DemoMix().videos)) << "every post once, in the mix's order";
  std::vector<std::string> cursors;
  for (const std::string& line : service.RequestLog()) {
    if (line.find(" /aweme/v1/web/mix/aweme/?") == std::string::npos) continue;
    const std::size_t at = line.find("&cursor=");
    ASSERT_NE(at, std::string::npos) << line;
    cursors.push_back(line.substr(at + 8, line.find('&', at + 1) - at - 8));
  }
  EXPECT_EQ(cursors, (std::vector<std::string>{"0", "10", "20"}));
  EXPECT_EQ(service.SourcePagesServed(), 3);
}

TEST_F(FakePagesBrowserTest, TheOwnLikesAndCollectionsAreRefusedToAVisitorAndListedOnceSignedIn) {
  service.SetOwnLists(DemoOwnLists());
  const FakeOwnLists lists = DemoOwnLists();
  const struct {
    std::string page;
    const std::vector<FakeVideo>& posts;
    int pages;
  } cases[] = {{service.LikesPage(), lists.likes, 3}, {service.CollectionsPage(), lists.collections, 2}};
  int refusals = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    b.browser.Navigate(c.page);
    ++refusals;
    ASSERT_TRUE(ProcessEventsUntil([&] {
      return service.OwnListRefusals() == refusals &&
             Run("getComputedStyle(document.getElementById('login')).display") == "\"block\"";
    }));
    EXPECT_EQ(RenderedPosts(), 0);
  }
  // The overlay's sign-in reloads the page, which now lists.
  Run("document.getElementById('login').click(); 0");
  ASSERT_TRUE(ProcessEventsUntil([&] { return service.Logins() == 1; }));
  int served = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    b.browser.Navigate(c.page);
    served += c.pages;
    ASSERT_TRUE(ProcessEventsUntil([&] {
      if (service.SourcePagesServed() >= served && RenderedPosts() == static_cast<int>(c.posts.size())) return true;
      Run("window.scrollTo(0, document.documentElement.scrollHeight)");
      return false;
    }));
    EXPECT_EQ(RenderedTexts(b), Joined(c.posts));
  }
  EXPECT_EQ(service.SourcePagesServed(), served);
  EXPECT_EQ(service.OwnListRefusals(), refusals);
}

}  // namespace
}  // namespace tavrimo::fake
