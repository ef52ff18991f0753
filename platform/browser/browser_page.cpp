// The hidden browser as the listing's page.
#include "platform/browser/browser_page.h"

#include <utility>

#include "platform/browser/page_origin.h"

namespace tavrimo {

BrowserPage::BrowserPage(ChromiumBrowser& browser, std::function<bool()> startAgain)
    : browser_(browser), startAgain_(std::move(startAgain)) {}

bool BrowserPage::Available() {
  using State = ChromiumBrowser::State;
  const State state = browser_.CurrentState();
  if (state == State::kReady || state == State::kStarting) return true;
  return startAgain_ && startAgain_();
}

void BrowserPage::Open(const Text& address) {
  if (browser_.CurrentState() == ChromiumBrowser::State::kStarting && address != "about:blank") {
    waitingForStart_ = true;
  }
  if (const Text origin = OriginOf(address); !origin.empty()) site_ = origin + "/";
  browser_.Navigate(address);
}

void BrowserPage::SetListing(std::uint64_t generation) {
  browser_.StopLoading();
  browser_.SetListing(generation);
}

void BrowserPage::ScrollToEnd() {
  // One long turn of the wheel: the page scrolls as far as it goes, as when a person spins the wheel.
  browser_.Wheel(100000);
}

void BrowserPage::CheckSignedIn(std::function<void(bool signedIn)> done) {
  const Text page = OriginOf(browser_.PageAddress());
  browser_.HasSession(page.empty() ? site_ : page + "/", [this, done = std::move(done)](bool signedIn) {
    if (onSessionChecked) onSessionChecked(signedIn);
    if (done) done(signedIn);
  });
}

void BrowserPage::SignOut() {
  browser_.ClearSiteData(site_, [this] { CheckSignedIn({}); });
}

}  // namespace tavrimo
