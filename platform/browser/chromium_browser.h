// The hidden browser in the tool's own terms: a page to open, the requests it makes, the answers it receives to the
// requests we care for, scrolling, a request sent from inside the page, its cookies, and a live picture of the page
// with a person's input passed back to it. Nothing here speaks the protocol underneath.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/browser/browser_process.h"
#include "platform/browser/page_input.h"
#include "util/result.h"

namespace tavrimo {

// The system's Chromium, started headless (or as a window of its own, when the person wants to see it) and driven
// over its DevTools pipe. Every method and handler belongs to the thread that made the object (the GUI thread),
// except CookieHeaderFor and UserAgent, which any thread may call. Events reach the handlers through post, which must
// run each routine later on that thread.
class ChromiumBrowser {
 public:
  using Post = std::function<void(std::function<void()>)>;
  enum class State { kStopped, kStarting, kReady, kFailed, kLost };

  explicit ChromiumBrowser(Post post);
  // Ends the browser (Close).
  ~ChromiumBrowser();
  ChromiumBrowser(const ChromiumBrowser&) = delete;
  ChromiumBrowser& operator=(const ChromiumBrowser&) = delete;

  // Starts executable with profileDirectory and attaches to its page; onStarted tells the outcome later. False at
  // once, with StartError, when the program is missing or cannot be started. Does nothing while starting or ready.
  bool Start(const std::string& executable, const devtools::BrowserStartOptions& options);
  bool Start(const std::string& executable, const std::string& profileDirectory, bool noSandbox);
  // The options of the browser started last.
  const devtools::BrowserStartOptions& Options() const;
  // The browser started last shows a window of its own (it was not started hidden).
  bool ShowsOwnWindow() const;
  State CurrentState() const;
  const std::string& StartError() const;
  pid_t ProcessId() const;
  std::function<void(bool started)> onStarted;
  // The browser ended or broke after it was ready.
  std::function<void()> onLost;

  // Opens address in the page; before the browser is ready, the last address asked is opened once it is.
  void Navigate(const std::string& address);
  // Stops the page's loading. Its scripts may still run until the next page replaces it.
  void StopLoading();
  // Requests, answers and loads of navigations that begin from now on belong to listing; those of earlier
  // navigations are dropped from now on.
  void SetListing(std::uint64_t listing);
  // Which requests' answers are read for onAnswer; all others are never read.
  std::function<bool(const std::string& address)> answerWanted;
  // A request of the current listing's page, as it leaves.
  std::function<void(const std::string& address)> onRequest;
  // The body the page received for a wanted request; "" when it could not be read or is over kMaxAnswerBytes.
  std::function<void(const std::string& address, const std::string& body)> onAnswer;
  // The page finished loading (its load event).
  std::function<void(const std::string& address)> onLoaded;
  // A page of the current listing could not be loaded at all; error is the network's ("net::ERR_CONNECTION_REFUSED").
  std::function<void(const std::string& address, const std::string& error)> onLoadFailed;
  static constexpr std::int64_t kMaxAnswerBytes = 16ll << 20;

  // The address of the page now ("" before any page), and how many page loads have finished since the start.
  std::string PageAddress() const;
  std::uint64_t LoadsFinished() const;
  // The User-Agent the page sends: the browser's own, without "Headless". Any thread.
  std::string UserAgent() const;

  // Turns the wheel at the page's centre, as a person scrolls: positive deltaY goes down.
  void Wheel(double deltaY);
  // Runs expression in the page's main world. done, when given, gets the value as JSON text, or "" on failure.
  void Evaluate(const std::string& expression, std::function<void(const std::string& json)> done = {});
  // Adds a script run in every new document of the page before the page's own, or removes every script added so;
  // for tests and diagnostics.
  void AddScriptOnNewDocument(const std::string& source);
  void RemoveScriptsOnNewDocument();
  // The Cookie header value the browser would send to address: every cookie that applies to it, HttpOnly ones
  // included; "" when none applies or the browser cannot be asked. Any thread but the owner's: it waits.
  std::string CookieHeaderFor(const std::string& address) const;
  // The same lookup, with why it failed: the browser is not ready or has ended, did not answer in time, or answered
  // in a shape that is not the protocol's. Any thread but the owner's; it never outlives the command's time-out.
  Result<std::string> CookiesFor(const std::string& address) const;
  // done(true) when the browser holds a cookie named name with a value for address (HttpOnly ones included);
  // false when not, or when the browser cannot be asked. Only the answer leaves the browser, never the value.
  void HasCookie(const std::string& address, const std::string& name, std::function<void(bool)> done);
  // done(true) when the browser holds the service's signed-in session for address: its session cookie, with a
  // value. As HasCookie, only the answer leaves the browser.
  void HasSession(const std::string& address, std::function<void(bool)> done);
  // Sends a GET of address from inside the page, in its main world, through the page's own request object: the
  // page's scripts see it leave and sign it as they sign their own, and its answer comes back as the page's do.
  void SendFromPage(const std::string& address);
  // Deletes every cookie that applies to address and the stored data of its origin; done, when given, runs once
  // the browser has done so (or could not).
  void ClearSiteData(const std::string& address, std::function<void()> done = {});

  // The page's viewport size; follows a live view's size.
  void SetViewSize(int width, int height);
  void StartScreencast(int maxWidth, int maxHeight);
  void StopScreencast();
  std::function<void(const PageFrame& frame)> onFrame;
  void Mouse(const PageMouseInput& input);
  void Key(const PageKeyInput& input);
  // Types text as an input method commits it.
  void InsertText(const std::string& text);

  // Messages of the browser dropped for their shape since this object was made, by the pipe or by this object.
  // Any thread.
  std::uint64_t MalformedMessages() const;

  // A browser with a window of its own: restores its window when it is minimised and raises it above the others,
  // for the person to act in the page. Nothing while the browser is not ready.
  void BringToFront();

  // Asks the browser to close, and kills it with its helpers when it has not ended within graceMs.
  void Close(int graceMs = 3000);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tavrimo
