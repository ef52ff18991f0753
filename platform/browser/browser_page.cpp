// The hidden browser as the listing's page.
#include "platform/browser/browser_page.h"

#include <utility>

#include <nlohmann/json.hpp>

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

void BrowserPage::ReadShownText(std::function<void(const Text& shown)> done) {
  // innerText leaves out what the page hides, so a check drawn but not shown is not read as shown.
  browser_.Evaluate("(document.body ? document.body.innerText : '').slice(0, 4000)",
                    [done = std::move(done)](const std::string& json) {
                      const nlohmann::json value = nlohmann::json::parse(json, nullptr, false);
                      done(value.is_string() ? value.get<std::string>() : Text());
                    });
}

void BrowserPage::SignOut() {
  browser_.ClearSiteData(site_, [this] { CheckSignedIn({}); });
}

}  // namespace tavrimo
