// The Page the listing and the downloads reach, over the hidden browser. No window system: a headless run drives
// it with a plain event loop.
#pragma once

#include <functional>
#include <utility>

#include "platform/browser/chromium_browser.h"
#include "runtime/page.h"

namespace tavrimo {

// On browser, which must outlive this object, on the thread the browser's events are posted to (PageIdentity's
// operations on any thread). The site is the origin of the last address opened, the service's own site before any.
class BrowserPage final : public Page {
 public:
  // startAgain starts the browser process anew; false when it cannot. Available calls it once the browser has ended.
  BrowserPage(ChromiumBrowser& browser, std::function<bool()> startAgain);

  Text Address() override { return browser_.PageAddress(); }
  Text UserAgent() override { return browser_.UserAgent(); }
  Text CookiesFor(const Text& address) override { return browser_.CookieHeaderFor(address); }

  bool Available() override;
  void Open(const Text& address) override;
  // The old page stops loading before the new listing starts: what it still sends is its own listing's.
  void SetListing(std::uint64_t generation) override;
  bool ObservesAnswers() override { return true; }
  void ScrollToEnd() override;
  void SendFromPage(const Text& address) override { browser_.SendFromPage(address); }
  // Asks about the site of the page shown now, or the site when no web page is shown; onSessionChecked hears the
  // outcome too.
  void CheckSignedIn(std::function<void(bool signedIn)> done) override;
  void SignOut() override;
  void ReadShownText(std::function<void(const Text& shown)> done) override;

  // "https://host[:port]/" of the last web address opened.
  const Text& Site() const { return site_; }
  // Opens the site's home page, where the person signs in.
  void OpenSite() { browser_.Navigate(site_); }
  // True once after Open was asked of a browser still starting (other than for a blank page): whoever reports the
  // start tells the person when it failed.
  bool TakeWaitingForStart() { return std::exchange(waitingForStart_, false); }
  // Runs after every session check with its outcome, including the checks that SignOut makes.
  std::function<void(bool signedIn)> onSessionChecked;

 private:
  ChromiumBrowser& browser_;
  std::function<bool()> startAgain_;
  Text site_ = "https://www.douyin.com/";
  bool waitingForStart_ = false;
};

}  // namespace tavrimo
