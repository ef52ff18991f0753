// The hidden browser's page as the listing and the downloads reach it.
#pragma once

#include <cstdint>
#include <functional>

#include "util/types.h"

namespace tavrimo {

inline constexpr char kNoBrowserMessage[] = "未找到Chromium浏览器，请先安装chromium";

// What the page tells about itself, so that media requests look like the homepage's own. Any thread.
class PageIdentity {
 public:
  virtual ~PageIdentity() = default;
  // The address of the page shown now ("" before any page), and the User-Agent the browser sends: media servers
  // answer only requests that look like they come from the homepage's own browser.
  virtual Text Address() = 0;
  virtual Text UserAgent() = 0;
  // The Cookie header the browser itself would send to address, HttpOnly cookies included; "" when none applies.
  // Any thread but the page's owning thread: it waits for the browser.
  virtual Text CookiesFor(const Text& /*address*/) { return Text(); }
};

// The page's part in a listing and the person's session with the service. Owning thread only.
//
// A page without a browser to drive keeps the defaults: nothing is observed, nothing is sent, and the listing then
// works from the requests alone.
class Page : public PageIdentity {
 public:
  // True when the browser runs or is on its way (it is started again when it has ended); false when it cannot be
  // started, which the page does not report itself.
  virtual bool Available() { return true; }
  // Opens address in the browser.
  virtual void Open(const Text& address) = 0;
  // Every page answer, load and request the browser reports from now on belongs to the listing numbered
  // generation; reports of pages opened under an earlier number are dropped.
  virtual void SetListing(std::uint64_t /*generation*/) {}
  // True when the page's own answers to its list requests are reported.
  virtual bool ObservesAnswers() { return false; }
  // Scrolls the page towards its end as a person's wheel does, where the page asks for its next page by itself.
  virtual void ScrollToEnd() {}
  // Sends a GET of address from inside the page, through the page's own request object in its main world, so the
  // page's scripts sign it.
  virtual void SendFromPage(const Text& /*address*/) {}
  // Runs done later, on the owning thread, with whether the browser holds the session cookie for the site of the
  // page shown now; a page without a browser answers false at once.
  virtual void CheckSignedIn(std::function<void(bool signedIn)> done) { done(false); }
  // Deletes the site's cookies and stored data from the browser.
  virtual void SignOut() {}
  // Runs done later, on the owning thread, with the text the page shows now (hidden parts left out, its first few
  // thousand characters); "" when there is no page to read. A page without a browser answers "" at once.
  virtual void ReadShownText(std::function<void(const Text& shown)> done) { done(Text()); }
  // A page that failed to load (an unreachable site, a refused connection) is reported by the browser to the
  // listing (ListingSession::OnPageFailed), as its loads are.
};

}  // namespace tavrimo
