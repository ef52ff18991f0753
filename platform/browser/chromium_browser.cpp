// The hidden browser over its DevTools pipe.
#include "platform/browser/chromium_browser.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/browser/browser_identity.h"
#include "platform/browser/browser_process.h"
#include "platform/browser/devtools_base64.h"
#include "platform/browser/devtools_connection.h"
#include "platform/browser/devtools_fields.h"
#include "platform/browser/page_origin.h"

namespace tavrimo {
namespace {

using devtools::CommandResult;
using devtools::FieldReader;
using devtools::Json;

constexpr char kMalformedAnswer[] = "malformed answer";

constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 800;
// Navigations remembered for telling a request's listing; older ones only ever belong to ended listings.
constexpr std::size_t kRememberedNavigations = 64;
// The largest side of a page picture believed, in page pixels.
constexpr double kMaxPageSide = 1 << 16;

std::string WithoutHeadless(std::string agent) {
  for (std::size_t at; (at = agent.find("Headless")) != std::string::npos;) agent.erase(at, 8);
  return agent;
}

const char* MouseType(PageMouseInput::Type type) {
  switch (type) {
    case PageMouseInput::Type::kPress: return "mousePressed";
    case PageMouseInput::Type::kRelease: return "mouseReleased";
    case PageMouseInput::Type::kWheel: return "mouseWheel";
    case PageMouseInput::Type::kMove: break;
  }
  return "mouseMoved";
}

const char* MouseButton(PageMouseInput::Button button) {
  switch (button) {
    case PageMouseInput::Button::kLeft: return "left";
    case PageMouseInput::Button::kMiddle: return "middle";
    case PageMouseInput::Button::kRight: return "right";
    case PageMouseInput::Button::kNone: break;
  }
  return "none";
}

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
};

// The cookies of a Network.getCookies result; none when the result is not of the protocol's shape.
std::optional<std::vector<Cookie>> CookiesOf(const Json& result) {
  FieldReader answer(result);
  const Json& list = answer.Array("cookies");
  answer.Require(answer.Has("cookies"));
  if (answer.Malformed()) return std::nullopt;
  std::vector<Cookie> cookies;
  for (const Json& item : list) {
    FieldReader fields(item);
    Cookie cookie{fields.String("name"), fields.String("value"), fields.String("domain"), fields.String("path")};
    fields.Require(fields.Has("name") && fields.Has("value"));
    if (fields.Malformed()) return std::nullopt;
    cookies.push_back(std::move(cookie));
  }
  return cookies;
}

}  // namespace

struct ChromiumBrowser::Impl : std::enable_shared_from_this<Impl> {
  struct WantedAnswer {
    std::string address;
    std::uint64_t listing = 0;
    std::int64_t bytes = 0;
  };

  explicit Impl(Post poster) : post(std::move(poster)) {}

  // Runs routine later on the owner's thread, only while the browser object still exists.
  void OnOwner(std::function<void(Impl&)> routine) {
    std::weak_ptr<Impl> weak = weak_from_this();
    post([weak, routine = std::move(routine)] {
      std::shared_ptr<Impl> self = weak.lock();
      if (!self) return;
      try {
        routine(*self);
      } catch (const Json::exception&) {
        // A read that went past what it checked: the message is dropped and counted; nothing of it reaches the tool.
        ++self->malformed;
      }
    });
  }

  // Sends a page command; done, when given, runs on the owner's thread.
  void PageCommand(const std::string& method, Json params, std::function<void(Impl&, CommandResult)> done = {}) {
    if (!connection || state != State::kReady) {
      if (done) done(*this, CommandResult{false, {}, "browser not ready"});
      return;
    }
    std::weak_ptr<Impl> weak = weak_from_this();
    connection->Send(method, std::move(params), session, [weak, done = std::move(done)](CommandResult result) {
      if (!done) return;
      if (std::shared_ptr<Impl> self = weak.lock()) {
        self->OnOwner([done, result = std::move(result)](Impl& impl) mutable { done(impl, std::move(result)); });
      }
    });
  }

  // Sends a command whose answer arrives on the owner's thread; used by the start-up steps.
  void BrowserCommand(const std::string& method, Json params, const std::string& onSession,
                      std::function<void(Impl&, CommandResult)> done) {
    std::weak_ptr<Impl> weak = weak_from_this();
    const std::uint64_t target = connectionNumber;
    auto answered = [weak, target, done = std::move(done)](CommandResult result) {
      if (std::shared_ptr<Impl> self = weak.lock()) {
        self->OnOwner([target, done, result = std::move(result)](Impl& impl) mutable {
          if (impl.connectionNumber == target) done(impl, std::move(result));
        });
      }
    };
    connection->Send(method, std::move(params), onSession, std::move(answered));
  }

  // Sends a command of the browser itself (not of the page); done runs on the owner's thread.
  void BrowserLevelCommand(const std::string& method, Json params, std::function<void(Impl&, CommandResult)> done) {
    if (!connection || state != State::kReady) return done(*this, CommandResult{false, {}, "browser not ready"});
    BrowserCommand(method, std::move(params), "", std::move(done));
  }

  bool Start(const std::string& executable, const devtools::BrowserStartOptions& options) {
    if (state == State::kStarting || state == State::kReady) return true;
    EndProcess(0);
    startError.clear();
    startOptions = options;
    devtools::StartedProcess started = devtools::StartBrowserProcess(executable, devtools::BrowserArguments(options),
                                                                       options.outputLog, options.outputLogLimit);
    if (started.pid < 0) {
      startError = started.error;
      state = State::kFailed;
      return false;
    }
    pid = started.pid;
    output = std::move(started.output);
    state = State::kStarting;
    auto made = std::make_shared<devtools::DevToolsConnection>();
    {
      std::lock_guard lock(mutex);
      connection = made;
    }
    const std::uint64_t opened = ++connectionNumber;
    std::weak_ptr<Impl> weak = weak_from_this();
    connection->onEvent = [weak, opened](const std::string& method, const Json& params, const std::string& on) {
      if (std::shared_ptr<Impl> self = weak.lock()) {
        self->OnOwner([opened, method, params, on](Impl& impl) {
          if (impl.connectionNumber == opened) impl.HandleEvent(method, params, on);
        });
      }
    };
    connection->onClosed = [weak, opened] {
      if (std::shared_ptr<Impl> self = weak.lock()) {
        self->OnOwner([opened](Impl& impl) {
          if (impl.connectionNumber == opened) impl.ConnectionLost("the browser closed its pipe");
        });
      }
    };
    connection->Open(started.toBrowser, started.fromBrowser);
    AskVersion();
    return true;
  }

  void StartFailed(const std::string& why) {
    startError = why;
    EndProcess(0);
    state = State::kFailed;
    if (onStarted) onStarted(false);
  }

  // A start-up step's answer whose fields have the wrong type ends the start, as an error of the step would.
  void StartStepMalformed(const std::string& method) {
    ++malformed;
    StartFailed(method + ": " + kMalformedAnswer);
  }

  void AskVersion() {
    BrowserCommand("Browser.getVersion", {}, "", [](Impl& impl, CommandResult result) {
      if (!result.ok) return impl.StartFailed("Browser.getVersion: " + result.error);
      FieldReader fields(result.result);
      const std::string agent = fields.String("userAgent");
      if (fields.Malformed()) return impl.StartStepMalformed("Browser.getVersion");
      {
        std::lock_guard lock(impl.mutex);
        impl.userAgent = WithoutHeadless(agent);
      }
      impl.FindPage();
    });
  }

  void FindPage() {
    BrowserCommand("Target.getTargets", {}, "", [](Impl& impl, CommandResult result) {
      if (!result.ok) return impl.StartFailed("Target.getTargets: " + result.error);
      FieldReader answer(result.result);
      for (const Json& target : answer.Array("targetInfos")) {
        FieldReader fields(target);
        const std::string type = fields.String("type");
        const std::string targetId = fields.String("targetId");
        if (fields.Malformed()) return impl.StartStepMalformed("Target.getTargets");
        if (type == "page") return impl.Attach(targetId);
      }
      if (answer.Malformed()) return impl.StartStepMalformed("Target.getTargets");
      impl.BrowserCommand("Target.createTarget", {{"url", "about:blank"}}, "", [](Impl& again, CommandResult made) {
        if (!made.ok) return again.StartFailed("Target.createTarget: " + made.error);
        FieldReader fields(made.result);
        const std::string targetId = fields.String("targetId");
        if (fields.Malformed()) return again.StartStepMalformed("Target.createTarget");
        again.Attach(targetId);
      });
    });
  }

  void Attach(const std::string& targetId) {
    pageTarget = targetId;
    BrowserCommand("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}, "",
                   [targetId](Impl& impl, CommandResult result) {
                     if (!result.ok) return impl.StartFailed("Target.attachToTarget: " + result.error);
                     FieldReader fields(result.result);
                     const std::string attached = fields.String("sessionId");
                     fields.Require(!attached.empty());
                     if (fields.Malformed()) return impl.StartStepMalformed("Target.attachToTarget");
                     {
                       std::lock_guard lock(impl.mutex);
                       impl.session = attached;
                     }
                     impl.pageTarget = targetId;
                     impl.SetUpPage();
                   });
  }

  // The page's domains, then its identity, then its frame; ready once every step has answered.
  void SetUpPage() {
    RunStartSteps({{"Page.enable", Json::object()},
                   {"Network.enable",
                    {{"maxResourceBufferSize", kMaxAnswerBytes + (1 << 20)},
                     {"maxTotalBufferSize", 4 * kMaxAnswerBytes}}}},
                  [](Impl& impl) { impl.ReadIdentity(); });
  }

  // Sends steps on the page's session at once; then runs once all have answered, or the start fails with the first
  // error.
  void RunStartSteps(std::vector<std::pair<std::string, Json>> steps, std::function<void(Impl&)> then) {
    auto remaining = std::make_shared<std::size_t>(steps.size());
    auto failed = std::make_shared<bool>(false);
    for (auto& step : steps) {
      const std::string method = step.first;  // a copy: lambdas may not capture a structured binding in C++20 clang
      BrowserCommand(method, std::move(step.second), session,
                     [method, remaining, failed, then](Impl& impl, CommandResult result) {
                       if (*failed) return;
                       if (!result.ok) {
                         *failed = true;
                         return impl.StartFailed(method + ": " + result.error);
                       }
                       if (--*remaining == 0) then(impl);
                     });
    }
  }

  // The browser's client hints, read on a page it answers itself (see browser_identity.h); the rest of the start
  // goes on when that page has loaded and been read, with or without them.
  void ReadIdentity() {
    const Json patterns = Json::array({Json{{"urlPattern", std::string(devtools::kIdentityPage) + "*"}}});
    RunStartSteps({{"Fetch.enable", {{"patterns", patterns}}}}, [](Impl& impl) {
      impl.identityPending = true;
      impl.RunStartSteps({{"Page.navigate", {{"url", devtools::kIdentityPage}}}}, [](Impl&) {});
    });
  }

  std::string CurrentAddress() {
    std::lock_guard lock(mutex);
    return pageAddress;
  }

  // Events while starting: only the identity page's are acted on.
  bool StartUpEvent(const std::string& method, FieldReader& fields) {
    if (method == "Fetch.requestPaused") {
      const std::string requestId = fields.String("requestId");
      if (fields.Malformed()) return false;
      BrowserCommand("Fetch.fulfillRequest",
                     {{"requestId", requestId},
                      {"responseCode", 200},
                      {"responseHeaders", Json::array({Json{{"name", "Content-Type"}, {"value", "text/html"}}})},
                      {"body", devtools::kIdentityPageBody}},
                     session, [](Impl&, CommandResult) {});
      return true;
    }
    if (method == "Page.frameNavigated") {
      FieldReader frame(fields.Object("frame"));
      if (fields.Malformed()) return false;  // before the frame is taken: an empty one would name no page
      return FrameNavigated(frame);
    }
    if (method == "Page.loadEventFired" && identityPending && CurrentAddress() == devtools::kIdentityPage) {
      identityPending = false;
      BrowserCommand("Runtime.evaluate",
                     {{"expression", std::string(devtools::kIdentityExpression)}, {"awaitPromise", true}, {"returnByValue", true}},
                     session, [](Impl& impl, CommandResult result) {
                       std::optional<Json> metadata;
                       if (result.ok) {
                         FieldReader answer(result.result);
                         FieldReader value(answer.Object("result"));
                         if (value.Has("value")) metadata = devtools::UserAgentMetadataOf(value.Object("value"));
                       }
                       impl.FinishSetUp(metadata);
                     });
    }
    return true;
  }

  // The override, with the browser's own hints when they were read, a blank page and the frame; then ready.
  void FinishSetUp(const std::optional<Json>& metadata) {
    std::string agent;
    {
      std::lock_guard lock(mutex);
      agent = userAgent;
    }
    Json identity{{"userAgent", agent}, {"acceptLanguage", "zh-CN,zh"}};
    if (metadata) identity["userAgentMetadata"] = *metadata;
    RunStartSteps({{"Fetch.disable", Json::object()}, {"Network.setUserAgentOverride", identity}}, [](Impl& impl) {
      impl.RunStartSteps({{"Page.navigate", {{"url", "about:blank"}}}}, [](Impl& again) { again.ReadFrame(); });
    });
  }

  void ReadFrame() {
    BrowserCommand("Page.getFrameTree", Json::object(), session, [](Impl& impl, CommandResult result) {
      if (!result.ok) return impl.StartFailed("Page.getFrameTree: " + result.error);
      FieldReader answer(result.result);
      FieldReader tree(answer.Object("frameTree"));
      FieldReader frame(tree.Object("frame"));
      const std::string frameId = frame.String("id");
      const std::string address = frame.String("url");
      if (answer.Malformed() || tree.Malformed() || frame.Malformed()) return impl.StartStepMalformed("Page.getFrameTree");
      impl.mainFrame = frameId;
      {
        std::lock_guard lock(impl.mutex);
        impl.pageAddress = address;
      }
      impl.BecomeReady();
    });
  }

  void BecomeReady() {
    state = State::kReady;
    // A live view's size belongs to a hidden browser; a window of its own shows the page at the window's size.
    if (startOptions.visible) {
      viewWidth = kDefaultWidth;
      viewHeight = kDefaultHeight;
    } else if (viewWidth != kDefaultWidth || viewHeight != kDefaultHeight) {
      SetViewSize(viewWidth, viewHeight);
    }
    for (const std::string& source : documentScripts) AddScript(source);
    if (onStarted) onStarted(true);
    if (!pendingNavigation.empty()) {
      const std::string address = std::move(pendingNavigation);
      pendingNavigation.clear();
      Navigate(address);
    }
  }

  void ConnectionLost(const std::string& why) {
    const State was = state;
    EndProcess(0);
    if (was == State::kStarting) {
      startError = why;
      state = State::kFailed;
      if (onStarted) onStarted(false);
    } else if (was == State::kReady) {
      state = State::kLost;
      if (onLost) onLost();
    }
  }

  // Ends the browser process: asks it to close when graceMs > 0, kills what is left after that.
  void EndProcess(int graceMs) {
    if (connection && graceMs > 0 && state == State::kReady) {
      connection->Send("Browser.close", {}, "", {});
    }
    if (pid > 0) {
      if (graceMs > 0) devtools::WaitForExit(pid, graceMs);
      devtools::KillProcessGroup(pid);  // what is left of it and its helpers
    }
    pid = -1;
    output.reset();  // after the kill, so that the log holds the browser's last lines
    // Closed while still in place: a lookup of another thread that holds it, or takes it now, fails at once. Its
    // count of dropped messages is final then and joins this object's own.
    if (connection) connection->Close();
    std::shared_ptr<devtools::DevToolsConnection> ended;
    {
      std::lock_guard lock(mutex);
      if (connection) malformed += connection->MalformedMessages();
      ended = std::move(connection);
      session.clear();
    }
    ++connectionNumber;
    wanted.clear();
    navigations.clear();
    scriptIds.clear();
    if (state == State::kReady || state == State::kStarting) state = State::kStopped;
  }

  void Navigate(const std::string& address) {
    if (state != State::kReady) {
      pendingNavigation = address;
      return;
    }
    // A page that cannot be loaded at all (a refused connection, a name that does not resolve) answers the
    // navigation with the network's error and shows the browser's own error page, whose load is never reported.
    // A navigation cut off by the next one (ERR_ABORTED) failed nothing.
    const std::uint64_t owner = listing;
    PageCommand("Page.navigate", {{"url", address}}, [address, owner](Impl& impl, CommandResult result) {
      if (!result.ok) return;
      FieldReader fields(result.result);
      const std::string error = fields.String("errorText");
      if (fields.Malformed()) {
        ++impl.malformed;
        return;
      }
      if (error.empty() || error == "net::ERR_ABORTED" || owner != impl.listing) return;
      if (impl.onLoadFailed) impl.onLoadFailed(address, error);
    });
  }

  std::uint64_t ListingOfLoader(const std::string& loaderId) const {
    for (const auto& [loader, listing] : navigations) {
      if (loader == loaderId) return listing;
    }
    return 0;
  }

  // A browser event of the page; one whose fields have the wrong type is dropped and counted.
  void HandleEvent(const std::string& method, const Json& params, const std::string& on) {
    FieldReader fields(params);
    if (!ReadEvent(method, fields, on) || fields.Malformed()) ++malformed;
  }

  // Acts on an event once its fields are read; false, with nothing done, when one has the wrong type.
  bool ReadEvent(const std::string& method, FieldReader& fields, const std::string& on) {
    if (state == State::kStarting && method != "Inspector.targetCrashed" && method != "Target.detachedFromTarget") {
      return StartUpEvent(method, fields);
    }
    if (method == "Network.requestWillBeSent") return RequestSeen(fields);
    if (method == "Network.dataReceived") {
      const std::string requestId = fields.String("requestId");
      const std::int64_t length = fields.Integer("dataLength");
      if (fields.Malformed()) return false;
      auto it = wanted.find(requestId);
      if (it != wanted.end()) it->second.bytes += length;
      return true;
    }
    if (method == "Network.loadingFinished" || method == "Network.loadingFailed") {
      const std::string requestId = fields.String("requestId");
      if (fields.Malformed()) return false;
      if (method == "Network.loadingFailed") {
        wanted.erase(requestId);
      } else {
        AnswerFinished(requestId);
      }
      return true;
    }
    if (method == "Page.frameNavigated") {
      FieldReader frame(fields.Object("frame"));
      if (fields.Malformed()) return false;  // before the frame is taken: an empty one would name no page
      return FrameNavigated(frame);
    }
    if (method == "Page.loadEventFired") {
      ++loads;
      if (pageFailed || (pageListing != 0 && pageListing != listing)) return true;
      if (onLoaded) onLoaded(pageAddress);
      return true;
    }
    if (method == "Page.screencastFrame") return FrameArrived(fields, on);
    if (method == "Inspector.targetCrashed" || method == "Target.detachedFromTarget") {
      ConnectionLost("the page was lost");
    }
    return true;
  }

  bool RequestSeen(FieldReader& fields) {
    const std::string requestId = fields.String("requestId");
    const std::string loaderId = fields.String("loaderId");
    FieldReader request(fields.Object("request"));
    const std::string address = request.String("url");
    const std::string type = fields.String("type");
    const std::string frameId = fields.String("frameId");
    if (fields.Malformed() || request.Malformed()) return false;
    // A navigation of the main frame: it belongs to the listing in force as it begins (redirects keep its id).
    const bool navigation = type == "Document" && requestId == loaderId && frameId == mainFrame;
    if (navigation && !fields.Has("redirectResponse")) {
      navigations.emplace_back(loaderId, listing);
      if (navigations.size() > kRememberedNavigations) navigations.pop_front();
    }
    const std::uint64_t owner = ListingOfLoader(loaderId);
    if (owner != listing) return true;
    if (onRequest) onRequest(address);
    if (answerWanted && answerWanted(address)) {
      wanted[requestId] = WantedAnswer{address, owner, 0};
    } else {
      wanted.erase(requestId);  // a wanted request redirected elsewhere
    }
    return true;
  }

  void AnswerFinished(const std::string& requestId) {
    auto it = wanted.find(requestId);
    if (it == wanted.end()) return;
    WantedAnswer answer = std::move(it->second);
    wanted.erase(it);
    if (answer.bytes > kMaxAnswerBytes) return Deliver(answer, std::string());
    PageCommand("Network.getResponseBody", {{"requestId", requestId}},
                [answer](Impl& impl, CommandResult result) {
                  std::string body;
                  if (result.ok) {
                    FieldReader fields(result.result);
                    body = fields.String("body");
                    if (fields.Boolean("base64Encoded")) body = devtools::DecodeBase64(body);
                    if (fields.Malformed()) {
                      ++impl.malformed;
                      body.clear();  // handed on as unreadable
                    }
                  }
                  if (static_cast<std::int64_t>(body.size()) > kMaxAnswerBytes) body.clear();
                  impl.Deliver(answer, body);
                });
  }

  void Deliver(const WantedAnswer& answer, const std::string& body) {
    if (answer.listing == listing && onAnswer) onAnswer(answer.address, body);
  }

  bool FrameNavigated(FieldReader& frame) {
    const std::string id = frame.String("id", mainFrame);
    const std::string loaderId = frame.String("loaderId");
    const std::string address = frame.String("url") + frame.String("urlFragment");
    if (frame.Malformed()) return false;
    if (frame.Has("parentId")) return true;
    mainFrame = id;
    pageListing = ListingOfLoader(loaderId);
    pageFailed = frame.Has("unreachableUrl");
    std::lock_guard lock(mutex);
    pageAddress = address;
    return true;
  }

  bool FrameArrived(FieldReader& fields, const std::string& on) {
    PageFrame frame;
    const std::string data = fields.String("data");
    FieldReader metadata(fields.Object("metadata"));
    const double width = metadata.Number("deviceWidth");
    const double height = metadata.Number("deviceHeight");
    const std::int64_t frameNumber = fields.Integer("sessionId");
    if (fields.Malformed() || metadata.Malformed()) return false;
    frame.jpeg = devtools::DecodeBase64(data);
    // Bounded before the conversion: a number past int's range would make it undefined.
    frame.pageWidth = static_cast<int>(std::clamp(width, 0.0, kMaxPageSide));
    frame.pageHeight = static_cast<int>(std::clamp(height, 0.0, kMaxPageSide));
    // Acknowledged once shown: the browser sends the next picture only then, so a slow view is never flooded.
    if (onFrame) onFrame(frame);
    if (connection && !on.empty()) {
      connection->Send("Page.screencastFrameAck", {{"sessionId", frameNumber}}, on, {});
    }
    return true;
  }

  void SetViewSize(int width, int height) {
    viewWidth = width;
    viewHeight = height;
    Json metrics{{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}};
    // The override stands for the screen too, unless told the person's again.
    if (startOptions.screenWidth > 0 && startOptions.screenHeight > 0) {
      metrics["screenWidth"] = startOptions.screenWidth;
      metrics["screenHeight"] = startOptions.screenHeight;
    }
    PageCommand("Emulation.setDeviceMetricsOverride", metrics);
    HoldView(width, height);
  }

  // Grows the window to hold a page of this size, as a person's window holds its page (its outer size is never the
  // smaller), within the screen.
  void HoldView(int width, int height) {
    if (state != State::kReady || pageTarget.empty()) return;
    const auto within = [](int side, int least, int screen) {
      return screen > 0 ? std::min(std::max(side, least), screen) : std::max(side, least);
    };
    SetWindowBounds({{"width", within(width, devtools::kBrowserWindowWidth, startOptions.screenWidth)},
                     {"height", within(height, devtools::kBrowserWindowHeight, startOptions.screenHeight)}},
                    [](Impl&) {});
  }

  // Sets the bounds of the page's window (Browser.getWindowForTarget, then Browser.setWindowBounds); then runs once
  // the browser has answered, whether it could or not. An answer of the wrong shape is counted.
  void SetWindowBounds(Json bounds, std::function<void(Impl&)> then) {
    BrowserLevelCommand("Browser.getWindowForTarget", {{"targetId", pageTarget}},
                        [bounds = std::move(bounds), then](Impl& impl, CommandResult got) {
                          if (!got.ok) return then(impl);
                          FieldReader fields(got.result);
                          const std::int64_t windowId = fields.Integer("windowId");
                          fields.Require(fields.Has("windowId"));
                          if (fields.Malformed()) {
                            ++impl.malformed;
                            return then(impl);
                          }
                          impl.BrowserLevelCommand("Browser.setWindowBounds",
                                                   {{"windowId", windowId}, {"bounds", bounds}},
                                                   [then](Impl& again, CommandResult) { then(again); });
                        });
  }

  void AddScript(const std::string& source) {
    PageCommand("Page.addScriptToEvaluateOnNewDocument", {{"source", source}}, [](Impl& impl, CommandResult result) {
      if (!result.ok) return;
      FieldReader fields(result.result);
      const std::string identifier = fields.String("identifier");
      if (fields.Malformed()) {
        ++impl.malformed;
        return;
      }
      impl.scriptIds.push_back(identifier);
    });
  }

  // The window of a visible browser: out of its minimised state first, since a minimised window is not raised.
  // The page is raised whatever the window's answers were.
  void BringToFront() {
    if (state != State::kReady) return;
    SetWindowBounds({{"windowState", "normal"}},
                    [](Impl& impl) { impl.PageCommand("Page.bringToFront", Json::object()); });
  }

  Post post;
  devtools::BrowserStartOptions startOptions;
  bool identityPending = false;  // the identity page is loading
  State state = State::kStopped;
  std::string startError;
  pid_t pid = -1;
  std::shared_ptr<devtools::BrowserOutputLog> output;  // of the running process
  // Set and reset on the owner's thread under mutex; other threads take a copy under mutex and hold it while in use.
  std::shared_ptr<devtools::DevToolsConnection> connection;
  // Which connection is the current one: what was posted for an earlier one is dropped. A number, not the object's
  // address, since the next connection may be made at the address of the last.
  std::uint64_t connectionNumber = 0;
  std::string mainFrame;
  std::string pageTarget;
  std::string pendingNavigation;
  std::uint64_t listing = 0;
  std::deque<std::pair<std::string, std::uint64_t>> navigations;  // loaderId, listing
  std::map<std::string, WantedAnswer> wanted;                      // by requestId
  std::uint64_t pageListing = 0;
  bool pageFailed = false;
  std::uint64_t loads = 0;
  int viewWidth = kDefaultWidth;
  int viewHeight = kDefaultHeight;
  std::vector<std::string> documentScripts;
  std::vector<std::string> scriptIds;  // of documentScripts in the browser running now

  // Messages dropped for their shape: by this object, and by the connections that have ended. Any thread.
  std::atomic<std::uint64_t> malformed{0};

  // Read from other threads.
  mutable std::mutex mutex;
  std::string session;
  std::string userAgent;
  std::string pageAddress;

  std::function<void(bool)> onStarted;
  std::function<void()> onLost;
  std::function<bool(const std::string&)> answerWanted;
  std::function<void(const std::string&)> onRequest;
  std::function<void(const std::string&, const std::string&)> onAnswer;
  std::function<void(const std::string&)> onLoaded;
  std::function<void(const std::string&, const std::string&)> onLoadFailed;
  std::function<void(const PageFrame&)> onFrame;
};

ChromiumBrowser::ChromiumBrowser(Post post) : impl_(std::make_shared<Impl>(std::move(post))) {
  // The handlers are the object's own members; the implementation reads them through these forwarders.
  impl_->onStarted = [this](bool started) { if (onStarted) onStarted(started); };
  impl_->onLost = [this] { if (onLost) onLost(); };
  impl_->answerWanted = [this](const std::string& address) { return answerWanted && answerWanted(address); };
  impl_->onRequest = [this](const std::string& address) { if (onRequest) onRequest(address); };
  impl_->onAnswer = [this](const std::string& address, const std::string& body) {
    if (onAnswer) onAnswer(address, body);
  };
  impl_->onLoaded = [this](const std::string& address) { if (onLoaded) onLoaded(address); };
  impl_->onLoadFailed = [this](const std::string& address, const std::string& error) {
    if (onLoadFailed) onLoadFailed(address, error);
  };
  impl_->onFrame = [this](const PageFrame& frame) { if (onFrame) onFrame(frame); };
}

ChromiumBrowser::~ChromiumBrowser() { Close(); }

bool ChromiumBrowser::Start(const std::string& executable, const devtools::BrowserStartOptions& options) {
  return impl_->Start(executable, options);
}

bool ChromiumBrowser::Start(const std::string& executable, const std::string& profileDirectory, bool noSandbox) {
  devtools::BrowserStartOptions options;
  options.profileDirectory = profileDirectory;
  options.noSandbox = noSandbox;
  return Start(executable, options);
}

const devtools::BrowserStartOptions& ChromiumBrowser::Options() const { return impl_->startOptions; }

bool ChromiumBrowser::ShowsOwnWindow() const { return impl_->startOptions.visible; }

void ChromiumBrowser::BringToFront() { impl_->BringToFront(); }

ChromiumBrowser::State ChromiumBrowser::CurrentState() const { return impl_->state; }
const std::string& ChromiumBrowser::StartError() const { return impl_->startError; }
pid_t ChromiumBrowser::ProcessId() const { return impl_->pid; }

void ChromiumBrowser::Navigate(const std::string& address) { impl_->Navigate(address); }

void ChromiumBrowser::StopLoading() { impl_->PageCommand("Page.stopLoading", Json::object()); }

void ChromiumBrowser::SetListing(std::uint64_t listing) {
  impl_->listing = listing;
  impl_->wanted.clear();
}

std::string ChromiumBrowser::PageAddress() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->pageAddress;
}

std::uint64_t ChromiumBrowser::LoadsFinished() const { return impl_->loads; }

std::string ChromiumBrowser::UserAgent() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->userAgent;
}

void ChromiumBrowser::Wheel(double deltaY) {
  PageMouseInput wheel;
  wheel.type = PageMouseInput::Type::kWheel;
  wheel.x = impl_->viewWidth / 2.0;
  wheel.y = impl_->viewHeight / 2.0;
  wheel.deltaY = deltaY;
  Mouse(wheel);
}

void ChromiumBrowser::Evaluate(const std::string& expression, std::function<void(const std::string&)> done) {
  impl_->PageCommand("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}},
                     [done](Impl& impl, CommandResult result) {
                       if (!done) return;
                       if (!result.ok || result.result.contains("exceptionDetails")) return done(std::string());
                       FieldReader fields(result.result);
                       const Json& value = fields.Object("result");
                       if (fields.Malformed()) ++impl.malformed;
                       const auto it = value.find("value");
                       if (it == value.end()) return done(std::string());
                       done(it->dump(-1, ' ', false, Json::error_handler_t::replace));
                     });
}

void ChromiumBrowser::SendFromPage(const std::string& address) {
  // The address as a script's text literal; bytes that are not UTF-8 become U+FFFD rather than failing the send.
  const std::string literal = Json(address).dump(-1, ' ', false, Json::error_handler_t::replace);
  Evaluate("(function () { var r = new XMLHttpRequest(); r.open('GET', " + literal + "); r.send(); })();");
}

void ChromiumBrowser::AddScriptOnNewDocument(const std::string& source) {
  impl_->documentScripts.push_back(source);
  impl_->AddScript(source);
}

void ChromiumBrowser::RemoveScriptsOnNewDocument() {
  impl_->documentScripts.clear();
  for (const std::string& id : impl_->scriptIds) {
    impl_->PageCommand("Page.removeScriptToEvaluateOnNewDocument", {{"identifier", id}});
  }
  impl_->scriptIds.clear();
}

std::string ChromiumBrowser::CookieHeaderFor(const std::string& address) const {
  Result<std::string> header = CookiesFor(address);
  return header.Ok() ? std::move(header).Value() : std::string();
}

Result<std::string> ChromiumBrowser::CookiesFor(const std::string& address) const {
  // What the lookup uses is held for its whole length: the owner may end the browser meanwhile, and the command
  // then fails instead of reaching a connection that has gone.
  std::shared_ptr<devtools::DevToolsConnection> connection;
  std::string session;
  {
    std::lock_guard lock(impl_->mutex);
    connection = impl_->connection;
    session = impl_->session;
  }
  if (!connection || session.empty()) return Result<std::string>::Failure("browser not ready");
  const CommandResult result = connection->Call("Network.getCookies", {{"urls", {address}}}, session);
  if (!result.ok) return Result<std::string>::Failure(result.error);
  const std::optional<std::vector<Cookie>> cookies = CookiesOf(result.result);
  if (!cookies) {
    ++impl_->malformed;
    return Result<std::string>::Failure(kMalformedAnswer);
  }
  std::string header;
  for (const Cookie& cookie : *cookies) {
    if (cookie.name.find_first_of("\r\n;") != std::string::npos ||
        cookie.value.find_first_of("\r\n;") != std::string::npos) {
      continue;
    }
    header += (header.empty() ? "" : "; ") + cookie.name + "=" + cookie.value;
  }
  return Result<std::string>::Success(std::move(header));
}

std::uint64_t ChromiumBrowser::MalformedMessages() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->malformed + (impl_->connection ? impl_->connection->MalformedMessages() : 0);
}

void ChromiumBrowser::HasCookie(const std::string& address, const std::string& name,
                                std::function<void(bool)> done) {
  impl_->PageCommand("Network.getCookies", {{"urls", {address}}}, [name, done](Impl& impl, CommandResult result) {
    bool found = false;
    if (result.ok) {
      const std::optional<std::vector<Cookie>> cookies = CookiesOf(result.result);
      if (!cookies) ++impl.malformed;
      for (const Cookie& cookie : cookies.value_or(std::vector<Cookie>())) {
        found = found || (cookie.name == name && !cookie.value.empty());
      }
    }
    if (done) done(found);
  });
}

void ChromiumBrowser::HasSession(const std::string& address, std::function<void(bool)> done) {
  // The service keeps a signed-in person's session in this cookie; it is gone, or empty, once they sign out.
  HasCookie(address, "sessionid", std::move(done));
}

void ChromiumBrowser::ClearSiteData(const std::string& address, std::function<void()> done) {
  const std::string origin = OriginOf(address);
  if (origin.empty()) {
    if (done) done();
    return;
  }
  // Cookies of a parent domain (".example.com") apply to the address too; clearing the origin's data alone would
  // leave them. Each deletion is a command of its own; done runs when the last of them has answered.
  impl_->PageCommand("Network.getCookies", {{"urls", {address}}}, [origin, done](Impl& impl, CommandResult result) {
    std::vector<std::pair<std::string, Json>> steps;
    if (result.ok) {
      const std::optional<std::vector<Cookie>> cookies = CookiesOf(result.result);
      if (!cookies) ++impl.malformed;
      for (const Cookie& cookie : cookies.value_or(std::vector<Cookie>())) {
        steps.emplace_back("Network.deleteCookies",
                           Json{{"name", cookie.name}, {"domain", cookie.domain}, {"path", cookie.path}});
      }
    }
    steps.emplace_back("Storage.clearDataForOrigin", Json{{"origin", origin}, {"storageTypes", "all"}});
    auto remaining = std::make_shared<std::size_t>(steps.size());
    for (auto& [method, params] : steps) {
      impl.PageCommand(method, std::move(params), [remaining, done](Impl&, CommandResult) {
        if (--*remaining == 0 && done) done();
      });
    }
  });
}

void ChromiumBrowser::SetViewSize(int width, int height) { impl_->SetViewSize(width, height); }

void ChromiumBrowser::StartScreencast(int maxWidth, int maxHeight) {
  impl_->PageCommand("Page.startScreencast",
                     {{"format", "jpeg"}, {"quality", 80}, {"maxWidth", maxWidth}, {"maxHeight", maxHeight}});
}

void ChromiumBrowser::StopScreencast() { impl_->PageCommand("Page.stopScreencast", Json::object()); }

void ChromiumBrowser::Mouse(const PageMouseInput& input) {
  Json params{{"type", MouseType(input.type)}, {"x", input.x},         {"y", input.y},
              {"button", MouseButton(input.button)}, {"buttons", input.buttons},
              {"clickCount", input.clickCount},      {"modifiers", input.modifiers}};
  if (input.type == PageMouseInput::Type::kWheel) {
    params["deltaX"] = input.deltaX;
    params["deltaY"] = input.deltaY;
  }
  impl_->PageCommand("Input.dispatchMouseEvent", std::move(params));
}

void ChromiumBrowser::Key(const PageKeyInput& input) {
  impl_->PageCommand("Input.dispatchKeyEvent",
                     {{"type", input.type == PageKeyInput::Type::kDown ? "rawKeyDown" : "keyUp"},
                      {"key", input.key},
                      {"code", input.code},
                      {"windowsVirtualKeyCode", input.virtualKeyCode},
                      {"nativeVirtualKeyCode", input.virtualKeyCode},
                      {"modifiers", input.modifiers}});
}

void ChromiumBrowser::InsertText(const std::string& text) {
  impl_->PageCommand("Input.insertText", {{"text", text}});
}

void ChromiumBrowser::Close(int graceMs) {
  impl_->EndProcess(graceMs);
  impl_->state = State::kStopped;
}

}  // namespace tavrimo
