// The program's parts without a window, wired as the window wires its own.
#include "cli/headless_program.h"

#include "download/run_planning.h"
#include "listing/link_resolution.h"
#include "listing/list_request.h"
#include "settings/ini_settings_file.h"
#include "util/local_time.h"

namespace tavrimo {
namespace {

// Puts the browser, the listing, the record of saved posts and the download context on one event
// loop, with no window. Browser events reach the listing, or the refresher first, through
// callbacks set in the constructor. The public calls start work and then run that loop until a
// condition on shared state holds or time runs out, so their work advances only while the caller
// is inside them. Time-outs come back as false, not as exceptions.
constexpr char kSavedPostsFile[] = "saved_posts.sqlite";
constexpr int kBrowserStartMs = 60000;
constexpr int kListingMs = 30 * 60 * 1000;  // a homepage of thousands of posts pages for minutes
// This is 86,400,000 ms, which fits a 32-bit int; 25 days, at 2,160,000,000, would not.
constexpr int kRunMs = 24 * 60 * 60 * 1000;

}  // namespace

HeadlessProgram::HeadlessProgram(const HeadlessFolders& folders, HeadlessOptions options)
    : keptProfile_(folders.data + "/browser"),
      browser_([this](std::function<void()> routine) { loop.Post(std::move(routine)); }),
      launcher_(folders.data),
      page(browser_, [this] { return launcher_.Start(browser_, BrowserLaunch{}); }),
      recordPath_(options.recordPath.empty() ? folders.data + "/" + kSavedPostsFile : options.recordPath),
      listing(ListingPorts{page, prompts, loop, rows}, options.listingLimits),
      refresher_(sender_),
      context{rows, page, prompts, loop, pool_, lock_, nullptr,
              options.settings ? std::move(options.settings)
                               : std::function<DownloadSettings()>([file = folders.settingsFile] {
                                   // The path is captured by value because folders is only a
                                   // reference to the caller's object. Reading happens inside the
                                   // call, so each call sees the file as it is then.
                                   return ReadDownloadSettings(IniSettingsFile(file));
                                 }),
              &CurrentLocalDateTime, folders.downloadBase} {
  // A record that cannot be opened does not stop construction: record_ stays null and the reason
  // is kept in recordError_.
  Result<std::unique_ptr<SavedPosts>> opened = SavedPosts::Open(recordPath_);
  if (opened.Ok()) {
    record_ = std::move(opened).Value();
  } else {
    recordError_ = opened.Error();
  }
  // The context was built with a null record, since the record is opened only in this body. The
  // pointer is borrowed; record_ keeps ownership.
  context.record = record_.get();
  context.refresher = &refresher_;
  listing.isSaved = [this](const PostMedia& media) { return IsPostSaved(record_.get(), media); };
  listing.isIgnored = [this](const PostMedia& media) { return IsPostIgnored(record_.get(), media); };
  browser_.answerWanted = [](const Text& address) { return IsAnySourceRequest(address) || IsDetailRequest(address); };
  browser_.onRequest = [this](const Text& address) { listing.OnRequest(address); };
  // A refresh's answer is the refresher's alone, as in the window.
  browser_.onAnswer = [this](const Text& address, const Text& body) {
    if (!refresher_.OnPageAnswer(address, body)) listing.OnPageAnswer(address, body);
  };
  browser_.onLoaded = [this](const Text& address) { listing.OnPageLoaded(address); };
  browser_.onLoadFailed = [this](const Text& address, const Text& error) { listing.OnPageFailed(address, error); };
  browser_.onLost = [this] { listing.OnBrowserLost(); };
  browser_.onStarted = [this](bool ok) { started_ = ok ? 1 : -1; };
}

HeadlessProgram::~HeadlessProgram() {
  // No run may reach the rows, the page or the record once they go.
  RunUntil([this] { return RunStopped(); }, 60000, [] {});
  // Closed here while all members still exist: listing and refresher_ are declared after browser_,
  // so they are destroyed before it, yet its callbacks use them.
  browser_.Close();
}

bool HeadlessProgram::StartBrowser() {
  if (!launcher_.Start(browser_, BrowserLaunch{})) {
    started_ = -1;
    return false;
  }
  // The wait ends on success and on failure alike, so started_ is tested again to tell 1 from -1.
  return loop.RunUntil([this] { return started_ != 0; }, kBrowserStartMs) && started_ == 1;
}

Text HeadlessProgram::BrowserError() const {
  if (launcher_.ProfileDirectory().empty()) return "no browser profile folder could be made";
  const Text error = browser_.StartError();
  return error.empty() ? Text("the browser did not start in time") : error;
}

bool HeadlessProgram::OnTemporaryProfile() const {
  const Text& profile = launcher_.ProfileDirectory();
  return !profile.empty() && profile != keptProfile_;
}

bool HeadlessProgram::ListFrom(const Text& text, const std::function<void()>& tick) {
  // State() may still be finished from an earlier listing; requiring a higher generation keeps
  // that old result from ending the wait at once.
  const std::uint64_t before = listing.Generation();
  ListFromPastedText(ListingPorts{page, prompts, loop, rows}, listing, text);
  return RunUntil(
      [&] {
        // A listing the service stopped giving pages to is finished, but the session's answer may still bring the
        // login wall, which nobody can act on here.
        return listing.Generation() > before &&
               ((listing.State() == ListingState::kFinished && !listing.AwaitingSession()) ||
                listing.State() == ListingState::kEnded);
      },
      kListingMs, tick);
}

bool HeadlessProgram::DownloadAll(const std::function<void()>& tick) {
  // An idle program also has running false and a stopped pool, so a message added since this count
  // is required as well before the run counts as over.
  const std::size_t messagesBefore = prompts.Messages().size();
  OnDownloadAllChosen(context);
  return RunUntil(
      [&] {
        return !context.control.running.load() && pool_.State() == kStopped &&
               prompts.Messages().size() > messagesBefore;
      },
      kRunMs, tick);
}

bool HeadlessProgram::RunUntil(const std::function<bool()>& done, int timeoutMs, const std::function<void()>& tick,
                               int periodMs) {
  std::uint64_t timer = 0;
  // Each firing arms the next timer after tick returns, so a slow tick delays the next one instead
  // of piling up. It is a named std::function so that it can pass itself on.
  std::function<void()> again = [&] {
    tick();
    timer = loop.StartTimer(periodMs, again);
  };
  timer = loop.StartTimer(periodMs, again);
  const bool held = loop.RunUntil(done, timeoutMs);
  // The pending timer must go before returning, because its callback refers to locals of this
  // call.
  loop.CancelTimer(timer);
  // One last tick shows the final state, also after a time-out or when done() held from the start.
  tick();
  return held;
}

}  // namespace tavrimo
