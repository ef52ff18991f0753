// One homepage's listing from "开始获取" to its last page: which answers fill the list, when the next page is asked
// for, when the browser is shown for the service's check, and how a new listing cuts the old one off.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_set>
#include <vector>

#include "listing/list_answer.h"
#include "runtime/executor.h"
#include "runtime/page.h"
#include "runtime/prompts.h"
#include "runtime/video_list_view.h"

namespace tavrimo {

inline constexpr char kParseFailedMessage[] = "解析失败!";
inline constexpr char kBrowserLostMessage[] = "浏览器意外退出，请重试";

// What a listing works with; each must outlive the session.
struct ListingPorts {
  Page& page;
  Prompts& prompts;
  Executor& executor;
  VideoListView& list;
};

// Why a listing ended before its last page without anyone closing a window.
enum class ListingHalt {
  kNone,
  kNeedsCheck,  // the service asked for its check and no person was there to complete it
  kNeedsLogin,  // the service asked for a sign-in and no person was there to sign in
};

// The times and limits of a listing; the program runs with these values, tests may shorten them.
struct ListingLimits {
  int nudgeMs = 3000;          // after a scroll, how long the page has to ask for the next page
  int stallMs = 15000;         // paging ends when no new page came for this long
  int partialListBoxMs = 5000; // how long the box saying the list is partial stays
  int verificationMs = 20000;  // a loaded page with no list request by then shows its check
  int ownAnswerWaitMs = 10000; // how long an unreadable fetched answer waits for the page's own
  int maxPages = 2000;
  std::size_t recentOwnAnswers = 8;
};

// All on the GUI thread. The program makes one and keeps it for its life; a listing exists from the start (numbered
// 0) so that requests reported before any click are read too.
class ListingSession {
 public:
  explicit ListingSession(ListingPorts ports, ListingLimits limits = {}) : ports_(ports), limits_(limits) {}
  ~ListingSession();
  ListingSession(const ListingSession&) = delete;
  ListingSession& operator=(const ListingSession&) = delete;

  // Ends the current listing (its timers, its paging, the check window) and starts the next one; what the browser
  // reports of pages opened before is dropped from now on.
  void Begin();
  // A request of the page (before it leaves). List requests that may be fetched again are fetched and read here;
  // the others are only noted: their answers come from the page.
  void OnRequest(const Text& address);
  // The page's own answer to one of its requests, body as received.
  void OnPageAnswer(const Text& address, const Text& body);
  // The page finished loading address.
  void OnPageLoaded(const Text& address);
  // The person closed the check window: the listing ends without a message.
  void OnVerificationClosed();
  // Opens the homepage of this listing in the browser.
  void Open(const Text& address);
  // The browser ended unexpectedly: a listing it cut short ends with a message that says so.
  void OnBrowserLost();
  // The person closed the browser's own window: the listing ends as when they close the check window, without a
  // message, its rows kept.
  void OnBrowserClosed();
  // The session appeared while the login wall was shown: the listing starts again from the first page, on an
  // emptied list, so that the newest posts come first and every post is listed once.
  void OnSignedIn();
  // The person closed the login wall: the rows listed stay, and a message says how many there are.
  void OnLoginWallClosed();
  // Ends the listing without a message, keeping its rows: the page is about to be used for something else.
  void EndQuietly();

  // Answers whether a listed post is saved already, so its row shows kStatusAlreadySaved; empty: none is.
  std::function<bool(const PostMedia&)> isSaved;

  // Timers started from now on use these limits; the rows and the paging of the current listing stay.
  void SetLimits(const ListingLimits& limits) { limits_ = limits; }
  const ListingLimits& Limits() const { return limits_; }

  std::uint64_t Generation() const { return generation_; }
  // Why the last listing halted; kNone while it runs or when it ended otherwise. A new listing clears it.
  ListingHalt Halt() const { return halt_; }
  // True while the listing asks the page for further pages.
  bool Paging() const { return nudgeTimer_ != 0 || stallTimer_ != 0; }

 private:
  // An answer fetched again that could not be read, waiting for the page's own answer to the same address.
  struct WaitingFetch {
    Text address;
    ListAnswer::Reading reading;
    std::uint64_t timer;
  };
  struct OwnAnswer {
    Text address;
    Text body;
  };

  // Fetches a reusable list request again on a worker; its answer comes back to the GUI thread (FetchedAgain).
  void FetchAgain(const Text& address);
  void FetchedAgain(std::uint64_t generation, const Text& address, const ListAnswer& answer);
  void NoteListRequest();
  // Appends the answer's new posts and decides whether to ask for the next page; address is the request it answers.
  // An answer whose posts were all listed already (a page asked twice) changes nothing. Paging ends when the answer
  // says there is no more, or when its cursor does not move on from the request's (missing, 0 or the same), so that
  // the first page is never asked twice. newRun: the answer is a first page the page itself asked for again, whose
  // posts are listed again.
  void AddPage(const ListAnswer& answer, const Text& address, bool newRun);
  void AskForNextPage();
  // Scrolls the page to its end and, when no list request follows within kNudgeMs, sends for the next page.
  void NudgePage();
  void SendNextPageRequest();
  void StopPaging();
  // No further page came although the last answer said there was more (an answer without a list, or the stall
  // time): the login wall when not signed in, otherwise a message that the list is partial.
  void OnPagingBlocked();
  void OnStalled();
  bool Listening() const;
  void ShowVerification();
  void HideVerification();
  // A first page that cannot be read: an answer that is not JSON says so in a box; a JSON answer without a list
  // adds nothing, silently.
  void ReportUnreadableFirstPage(ListAnswer::Reading reading);
  void SettleWaitingFetch(std::size_t index, const Text* ownBody);
  void Cancel(std::uint64_t& timer);
  // Starts a timer whose routine runs only while this listing is the current one.
  std::uint64_t StartTimer(int delayMs, void (ListingSession::*routine)());

  ListingPorts ports_;
  ListingLimits limits_;
  ListingHalt halt_ = ListingHalt::kNone;
  std::uint64_t generation_ = 0;
  bool live_ = true;  // false once the check window was closed, until the next listing
  bool opened_ = false;    // a homepage was opened for this listing
  bool finished_ = false;  // paging has ended
  bool blocked_ = false;   // paging was found blocked once in this listing
  bool wallShown_ = false;
  Text homepage_;          // the address this listing opened
  bool listRequestSeen_ = false;
  bool verificationShown_ = false;
  int pages_ = 0;
  bool hasMore_ = false;
  std::int64_t cursor_ = 0;
  Text lastListRequest_;  // the request the next page is modelled on
  std::unordered_set<Text> listedIds_;
  std::uint64_t nudgeTimer_ = 0;
  std::uint64_t stallTimer_ = 0;
  std::uint64_t verificationTimer_ = 0;
  std::vector<WaitingFetch> waiting_;
  std::deque<OwnAnswer> recentOwnAnswers_;
};

// "登录": the listing ends quietly and the login window opens. "退出登录": the session goes.
void OnLoginChosen(Prompts& prompts, ListingSession& listing);
void OnSignOutChosen(Page& page);

}  // namespace tavrimo
