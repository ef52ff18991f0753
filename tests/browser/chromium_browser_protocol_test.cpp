// ChromiumBrowser against a browser that the test speaks for: answers and events whose fields have the wrong type
// are dropped and counted, on the owner's thread and on a download worker alike, and never end the program; the
// command line of a hidden browser and of one with its own window, and how that window is brought forward.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "browser_test_support.h"
#include "scripted_browser.h"

namespace tavrimo {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedBrowser;
using testing::TaskQueue;

// A way of starting the browser: shown or hidden, with or without its sandbox, told of a screen of this size.
devtools::BrowserStartOptions Way(bool visible, bool noSandbox, int screenWidth = 1920, int screenHeight = 1080) {
  devtools::BrowserStartOptions options;
  options.visible = visible;
  options.noSandbox = noSandbox;
  options.screenWidth = screenWidth;
  options.screenHeight = screenHeight;
  return options;
}

class ChromiumBrowserProtocolTest : public ::testing::Test {
 protected:
  // The stand-in does not end on Browser.close: it is killed at once rather than after the grace time.
  void TearDown() override { browser.Close(0); }
  // Starts the browser and waits for the outcome; true when it is ready.
  bool StartBrowser(devtools::BrowserStartOptions options = {}) {
    started = 0;
    browser.onStarted = [this](bool ok) { started = ok ? 1 : -1; };
    options.profileDirectory = profile.Path();
    if (!browser.Start(fake.Program(), options)) return false;
    queue.RunUntil([this] { return started != 0; }, 10s);
    return browser.CurrentState() == ChromiumBrowser::State::kReady;
  }
  // The lookup as a download worker makes it: on a thread of its own.
  Result<std::string> CookiesOnAWorker(const std::string& address) {
    Result<std::string> header = Result<std::string>::Failure("not asked");
    std::thread worker([&] { header = browser.CookiesFor(address); });
    worker.join();
    return header;
  }

  ScriptedBrowser fake;
  testing::TemporaryFolder profile;
  TaskQueue queue;
  ChromiumBrowser browser{[this](std::function<void()> routine) { queue.Post(std::move(routine)); }};
  int started = 0;
};

TEST_F(ChromiumBrowserProtocolTest, ACookieAnswerOfTheWrongShapeFailsTheLookupAndTheNextOneWorks) {
  ASSERT_TRUE(StartBrowser()) << browser.StartError();
  const char* malformed[] = {
      R"({"cookies":"ttwid=1"})",
      R"({"cookies":{"name":"a","value":"1"}})",
      R"({"cookies":[5]})",
      R"({"cookies":[{"name":"a","value":"1"},null]})",
      R"({"cookies":[{"name":5,"value":"1"}]})",
      R"({"cookies":[{"name":"a","value":7}]})",
      R"({"cookies":[{"name":"a","value":["1"]}]})",
      R"({"cookies":[{"name":"a"}]})",
      R"({"cookies":[{"value":"1"}]})",
      R"({})",
      R"([])",  // refused by the pipe itself
      R"(5)",
  };
  std::uint64_t counted = 0;
  for (const char* result : malformed) {
    SCOPED_TRACE(result);
    fake.Reply("Network.getCookies", result);
    const Result<std::string> bad = CookiesOnAWorker("http://127.0.0.1/media/1");
    ASSERT_FALSE(bad.Ok());
    EXPECT_EQ(bad.Error(), "malformed answer");
    EXPECT_EQ(browser.MalformedMessages(), ++counted);
    fake.Reply("Network.getCookies",
               R"({"cookies":[{"name":"a","value":"1","httpOnly":true},{"name":"b","value":"2;x"},)"
               R"({"name":"c","value":""}]})");
    const Result<std::string> good = CookiesOnAWorker("http://127.0.0.1/media/1");
    ASSERT_TRUE(good.Ok()) << good.Error();
    EXPECT_EQ(good.Value(), "a=1; c=") << "a value that cannot go in a header is left out";
    EXPECT_EQ(browser.CookieHeaderFor("http://127.0.0.1/media/1"), "a=1; c=");
  }
  EXPECT_EQ(browser.CurrentState(), ChromiumBrowser::State::kReady);
}

// Events the owner's thread reads, each with one field of the wrong type, then a request seen as usual.
TEST_F(ChromiumBrowserProtocolTest, AnEventOfTheWrongShapeIsDroppedAndCountedAndTheNextOneIsSeen) {
  ASSERT_TRUE(StartBrowser()) << browser.StartError();
  std::vector<std::string> requests;
  browser.onRequest = [&](const std::string& address) { requests.push_back(address); };
  browser.answerWanted = [](const std::string&) { return true; };
  const auto event = [](const std::string& method, const std::string& params) {
    return R"({"method":")" + method + R"(","params":)" + params + R"(,"sessionId":"S1"})";
  };
  const auto request = [](const std::string& requestId, const std::string& what) {
    return R"({"requestId":)" + requestId + R"(,"loaderId":"L1","type":"XHR","frameId":"F1","request":)" + what + "}";
  };
  const std::vector<std::string> malformed{
      event("Network.requestWillBeSent", request("5", R"({"url":"http://127.0.0.1/bad"})")),
      event("Network.requestWillBeSent", request(R"("R1")", R"("http://127.0.0.1/bad")")),
      event("Network.requestWillBeSent", request(R"("R1")", R"({"url":5})")),
      event("Network.requestWillBeSent", R"({"requestId":"R1","loaderId":7,"request":{"url":"http://127.0.0.1/bad"}})"),
      event("Network.dataReceived", R"({"requestId":"R1","dataLength":"9"})"),
      event("Network.loadingFinished", R"({"requestId":[]})"),
      event("Network.loadingFailed", R"({"requestId":{}})"),
      event("Page.frameNavigated", R"({"frame":"F1"})"),
      event("Page.frameNavigated", R"({"frame":{"id":"F1","loaderId":"L1","url":5}})"),
      event("Page.frameNavigated", R"({"frame":{"id":"F1","url":"http://127.0.0.1/","urlFragment":1}})"),
      event("Page.screencastFrame", R"({"data":5,"sessionId":1,"metadata":{}})"),
      event("Page.screencastFrame", R"({"data":"","sessionId":1,"metadata":{"deviceWidth":"800"}})"),
      event("Page.screencastFrame", R"({"data":"","sessionId":"1","metadata":{}})"),
  };
  // Pictures of any size believed are shown; one of a size past belief is bounded, never converted unchecked.
  std::vector<PageFrame> frames;
  browser.onFrame = [&](const PageFrame& frame) { frames.push_back(frame); };
  fake.Write(event("Page.screencastFrame",
                   R"({"data":"","sessionId":1,"metadata":{"deviceWidth":1e300,"deviceHeight":600.5}})"));
  std::uint64_t counted = 0;
  for (std::size_t i = 0; i < malformed.size(); ++i) {
    SCOPED_TRACE(malformed[i]);
    fake.Write(malformed[i]);
    const std::string good = "http://127.0.0.1/good/" + std::to_string(i);
    const std::string requestId = "\"G" + std::to_string(i) + "\"";
    fake.Write(event("Network.requestWillBeSent", request(requestId, R"({"url":")" + good + R"("})")));
    ASSERT_TRUE(queue.RunUntil([&] { return !requests.empty() && requests.back() == good; }, 10s));
    EXPECT_EQ(requests.size(), i + 1) << "only the good requests are seen";
    EXPECT_EQ(browser.MalformedMessages(), ++counted);
  }
  EXPECT_EQ(browser.PageAddress(), "about:blank") << "no frame of the wrong shape was taken";
  ASSERT_EQ(frames.size(), 1u) << "only the picture of the right shape is shown";
  EXPECT_EQ(frames[0].pageWidth, 1 << 16);
  EXPECT_EQ(frames[0].pageHeight, 600);
  EXPECT_EQ(browser.CurrentState(), ChromiumBrowser::State::kReady);
}

// A start-up answer of the wrong shape ends the start with a reason instead of leaving it starting for ever.
TEST_F(ChromiumBrowserProtocolTest, AStartAnswerOfTheWrongShapeFailsTheStart) {
  struct Case {
    const char* method;
    const char* result;
  };
  const Case cases[] = {
      {"Browser.getVersion", R"({"userAgent":5})"},
      {"Target.getTargets", R"({"targetInfos":[{"type":"page","targetId":5}]})"},
      {"Target.getTargets", R"({"targetInfos":"T1"})"},
      {"Target.attachToTarget", R"({"sessionId":{}})"},
      {"Page.getFrameTree", R"({"frameTree":{"frame":{"id":1}}})"},
  };
  std::uint64_t counted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.result);
    fake.Reply(c.method, c.result);
    EXPECT_FALSE(StartBrowser());
    EXPECT_EQ(started, -1) << "the start ended";
    EXPECT_EQ(browser.CurrentState(), ChromiumBrowser::State::kFailed);
    EXPECT_NE(browser.StartError().find(std::string(c.method) + ": malformed answer"), std::string::npos)
        << browser.StartError();
    EXPECT_EQ(browser.MalformedMessages(), ++counted);
    fake.AnswerTheStart();
  }
  EXPECT_TRUE(StartBrowser()) << "every step answered as usual again: " << browser.StartError();
}

// The browser is headless unless its window is shown. Hidden, it is told of the person's screen, given a window that
// fits inside it and a mouse that hovers; shown, all of that is the display's own. The rest of its command line is
// the same either way.
TEST_F(ChromiumBrowserProtocolTest, TheBrowserIsHeadlessUnlessItsWindowIsShown) {
  const struct {
    devtools::BrowserStartOptions options;
    std::vector<std::string> ownFlags;  // the flags of this way of starting, beside the shared ones
  } cases[] = {
      {Way(false, false),
       {"--headless=new", "--window-size=1280,800", "--blink-settings=", "--screen-info={1920x1080}"}},
      {Way(false, true),
       {"--headless=new", "--window-size=1280,800", "--blink-settings=", "--screen-info={1920x1080}", "--no-sandbox"}},
      {Way(false, false, 1024, 600),
       {"--headless=new", "--window-size=1024,600", "--blink-settings=", "--screen-info={1024x600}"}},
      {Way(true, false), {"--window-size=1280,800"}},
      {Way(true, true), {"--window-size=1280,800", "--no-sandbox"}},
  };
  const auto isOwn = [](const std::string& argument) {
    for (const char* prefix : {"--headless", "--window-size=", "--screen-info=", "--blink-settings=", "--no-sandbox"}) {
      if (argument.rfind(prefix, 0) == 0) return true;
    }
    return false;
  };
  std::vector<std::string> shared;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.options.visible ? "shown" : "hidden") + (c.options.noSandbox ? ", no sandbox" : "") +
                 ", screen " + std::to_string(c.options.screenWidth));
    ASSERT_TRUE(StartBrowser(c.options)) << browser.StartError();
    EXPECT_EQ(browser.Options().visible, c.options.visible);
    std::vector<std::string> arguments = fake.Arguments();
    devtools::BrowserStartOptions given = c.options;
    given.profileDirectory = profile.Path();
    EXPECT_EQ(devtools::BrowserArguments(given), arguments) << "what the program was given";
    std::vector<std::string> own;
    for (const std::string& argument : arguments) {
      if (isOwn(argument)) own.push_back(argument.rfind("--blink-settings=", 0) == 0 ? "--blink-settings=" : argument);
    }
    EXPECT_EQ(own, c.ownFlags);
    std::erase_if(arguments, isOwn);
    EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "--user-data-dir=" + profile.Path()), 1);
    if (shared.empty()) shared = arguments;
    EXPECT_EQ(arguments, shared) << "the rest of the command line differs";
    browser.Close(0);
  }
}

// The window is taken out of its minimised state, then raised; when the browser cannot tell its window, the page is
// raised all the same.
TEST_F(ChromiumBrowserProtocolTest, BringingTheWindowForwardRestoresItThenRaisesThePage) {
  struct Sent {
    std::string method;
    ScriptedBrowser::Json command;
  };
  std::mutex mutex;
  std::vector<Sent> sent;
  auto record = [&](const char* method, std::string result) {
    fake.On(method, [&, method, result](const std::string& id, const ScriptedBrowser::Json& command) {
      std::lock_guard lock(mutex);
      sent.push_back({method, command});
      return R"({"id":)" + id + "," + result + "}";
    });
  };
  const struct {
    const char* windowAnswer;
    std::vector<std::string> methods;
  } cases[] = {
      {R"("result":{"windowId":7,"bounds":{"windowState":"minimized"}})",
       {"Browser.getWindowForTarget", "Browser.setWindowBounds", "Page.bringToFront"}},
      {R"("error":{"code":-32000,"message":"Browser window not found"})",
       {"Browser.getWindowForTarget", "Page.bringToFront"}},
      {R"("result":{"windowId":"seven"})", {"Browser.getWindowForTarget", "Page.bringToFront"}},
  };
  ASSERT_TRUE(StartBrowser(Way(true, false))) << browser.StartError();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windowAnswer);
    {
      std::lock_guard lock(mutex);
      sent.clear();
    }
    record("Browser.getWindowForTarget", c.windowAnswer);
    record("Browser.setWindowBounds", R"("result":{})");
    record("Page.bringToFront", R"("result":{})");
    browser.BringToFront();
    auto raised = [&] {
      std::lock_guard lock(mutex);
      return !sent.empty() && sent.back().method == "Page.bringToFront";
    };
    ASSERT_TRUE(queue.RunUntil(raised, 10s));
    std::lock_guard lock(mutex);
    std::vector<std::string> methods;
    for (const Sent& one : sent) methods.push_back(one.method);
    EXPECT_EQ(methods, c.methods);
    EXPECT_EQ(sent.front().command["params"]["targetId"], "T1");
    EXPECT_FALSE(sent.front().command.contains("sessionId")) << "a command of the browser, not of its page";
    EXPECT_EQ(sent.back().command.value("sessionId", ""), "S1") << "the page is raised";
    if (methods.size() == 3) {
      EXPECT_EQ(sent[1].command["params"]["windowId"], 7);
      EXPECT_EQ(sent[1].command["params"]["bounds"]["windowState"], "normal");
    }
  }
}

}  // namespace
}  // namespace tavrimo
