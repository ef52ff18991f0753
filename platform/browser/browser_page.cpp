// The hidden browser as the listing's page.
#include "platform/browser/browser_page.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tavrimo {

Text OriginOf(const Text& address) {
  const std::size_t schemeEnd = address.find("://");
  if (schemeEnd == Text::npos) return Text();
  Text scheme = address.substr(0, schemeEnd);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http" && scheme != "https") return Text();
  const std::size_t hostStart = schemeEnd + 3;
  const std::size_t authorityEnd = std::min(address.find_first_of("/?#", hostStart), address.size());
  Text authority = address.substr(hostStart, authorityEnd - hostStart);
  if (const std::size_t at = authority.rfind('@'); at != Text::npos) authority.erase(0, at + 1);
  if (authority.empty() || authority.front() == ':') return Text();
  if (authority.find_first_of(" \t\r\n\\") != Text::npos) return Text();
  std::transform(authority.begin(), authority.end(), authority.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return scheme + "://" + authority;
}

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
