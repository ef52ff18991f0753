// One listing (a homepage, a post, a mix, or the signed-in person's likes or collections) from "开始获取" to its last page: which answers fill the list, when the next page is asked
// for, when the browser is shown for the service's check, and how a new listing cuts the old one off.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "listing/list_answer.h"
#include "listing/list_source.h"
#include "listing/listing_state.h"
#include "listing/paging_rule.h"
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
  kUnreachable, // the page could not be loaded: the site cannot be reached
  kNoSuchUser,  // the page says the user does not exist
};

// True for the halts only a person can lift (the check, the sign-in); the others are the source's own fault.
inline bool NeedsPerson(ListingHalt halt) { return halt == ListingHalt::kNeedsCheck || halt == ListingHalt::kNeedsLogin; }
// The words a halt that needs no person ends with; "" for the others.
const char* HaltText(ListingHalt halt);

// The times and limits of a listing; the program runs with these values, tests may shorten them.
struct ListingLimits {
  int nudgeMs = 3000;          // after a scroll, how long the page has to ask for the next page
  int stallMs = 15000;         // paging ends when no new page came for this long
  int partialListBoxMs = 5000; // how long the box saying the list is partial stays
  int verificationMs = 20000;  // a loaded page with no list request by then shows its check
  int ownAnswerWaitMs = 10000; // how long an unreadable fetched answer waits for the page's own
  int shownTextPollMs = 1000;  // while no list request came, how often the page's shown text is read for its check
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
  // The person closed the check window while it was shown: the listing ends without a message.
  void OnVerificationClosed();
  // Opens address in the browser for this listing, which lists source from now on: only the source's list requests
  // are read (IsSourceRequest), its answers as the source's (ReadSourceAnswer), paged by its cursor; stop may end
  // paging early (a sync's listing stops at its known posts), and holds again when a sign-in starts it anew.
  void Open(const Text& address, const ListSource& source = {}, PagingStop stop = {});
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

  // The page opened for this listing failed to load (reason: the browser's words): before its first page the
  // listing ends, saying the site cannot be reached; the rows of a listing that has pages stay.
  void OnPageFailed(const Text& address, const Text& reason);
  // Told each step of the listing in a person's words (listing/listing_activity.h): opening, each page, and how it
  // ended; the text stays until the next one.
  std::function<void(const Text&)> onActivity;
  // Passes text on to onActivity: what others (the pasted link) say of a listing.
  void Tell(const Text& text) {
    if (onActivity) onActivity(text);
  }

  // Told what the list holds (HoldingText) when a listing's first rows come, and "" when a new listing begins.
  std::function<void(const Text&)> onHolding;
  // Answers whether a listed post is saved already, so its row shows RowStatus::kAlreadySaved; empty: none is.
  std::function<bool(const PostMedia&)> isSaved;
  // Answers whether a listed post is marked "不再下载", so its row shows RowStatus::kIgnored; empty: none is.
  std::function<bool(const PostMedia&)> isIgnored;

  // Timers started from now on use these limits; the rows and the paging of the current listing stay.
  void SetLimits(const ListingLimits& limits) { limits_ = limits; }
  const ListingLimits& Limits() const { return limits_; }

  std::uint64_t Generation() const { return generation_; }
  ListingState State() const { return state_; }
  // Why the last listing halted; kNone while it runs or when it ended otherwise. A new listing clears it.
  ListingHalt Halt() const { return halt_; }
  // True while the listing asks the page for further pages.
  bool Paging() const { return state_ == ListingState::kPaging; }
  // True while a finished listing waits to hear whether the person is signed in, after the service stopped giving
  // pages: the answer may still bring the login wall. A program without a window waits for it before it reads Halt.
  bool AwaitingSession() const { return sessionPending_ && state_ == ListingState::kFinished; }
  // What the current listing opened, and lists: "" and a homepage before Open.
  const Text& OpenedAddress() const { return homepage_; }
  const ListSource& OpenedSource() const { return source_; }
  // True when the current listing stopped paging at its PagingStop.
  bool StoppedEarly() const { return paging_.StoppedEarly(); }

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
  // How a shown window goes when its state is left: the program hides it, or the person closed it already.
  enum class Closing { kByProgram, kByPerson };

  // The one place the state changes: leaving a state ends what it started (timers cancelled, its window hidden),
  // entering one starts what it needs. A state moved to itself starts again.
  void Move(ListingState next, Closing closing = Closing::kByProgram);
  // Ends the current listing and starts the next one, numbered anew, in state next (kIdle or kEnded).
  void StartListing(ListingState next, Closing closing = Closing::kByProgram);
  // The check or the login wall had nobody to act on it: the listing ends without a message and keeps why.
  void NobodyToAct(ListingHalt halt);

  // Fetches a reusable list request again on a worker; its answer comes back to the GUI thread (FetchedAgain).
  void FetchAgain(const Text& address);
  void FetchedAgain(std::uint64_t generation, const Text& address, const ListAnswer& answer);
  void OnListRequestSeen();
  // Lists the answer's new posts and moves paging on (PagingRule::Take); address is the request it answers. Nothing
  // is listed unless the listing listens.
  void AddPage(const ListAnswer& answer, const Text& address, bool newRun);
  // Scrolls the page to its end and, when no list request follows within nudgeMs, sends for the next page.
  void NudgePage();
  void SendNextPageRequest();
  // No further page came although the last answer said there was more (an answer without a list, or the stall
  // time): the login wall when not signed in, otherwise a message that the list is partial.
  void OnPagingBlocked();
  void OnStalled();
  void OnCheckTime();
  // Reads the page's shown text while no list request came: a missing user ends the listing, a check shows at once.
  void ReadShownPageNow();
  void OnShownText(const Text& shown);
  void EndWith(ListingHalt halt, const char* text);
  // While the login wall is shown the page belongs to the person signing in: what it asks and receives then (its own
  // reload after the sign-in included) lists nothing. The listing starts again once the session is there. An ended
  // listing reads nothing until the next one begins.
  bool Listening() const { return state_ != ListingState::kAtLoginWall && state_ != ListingState::kEnded; }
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
  ListingState state_ = ListingState::kIdle;
  // Data, not states: they hold across the states of one listing and only a new listing resets them.
  bool opened_ = false;         // a homepage was opened: only then is a lost browser said to cut the listing short
  Text homepage_;               // the address this listing opened, opened again after a sign-in
  ListSource source_;           // what the address opened lists; a homepage until one is opened
  bool sessionAsked_ = false;   // the session was asked once, on a block: a later block asks no more
  bool sessionPending_ = false;  // that question is not answered yet
  PagingRule paging_;           // the pages taken, the cursor and the request the next page is modelled on
  PagingStop stop_;             // where Open said paging may stop early
  std::uint64_t nudgeTimer_ = 0;         // kPaging's, until the page asks by itself
  std::uint64_t stallTimer_ = 0;         // kPaging's
  std::uint64_t verificationTimer_ = 0;  // kAwaitingList's
  std::uint64_t shownTextTimer_ = 0;     // kAwaitingList's
  int pagesListed_ = 0;                  // pages that listed new rows, for the status line
  // Per address, across states: an answer of the program's fetch may settle in any state of its listing.
  std::vector<WaitingFetch> waiting_;
  std::deque<OwnAnswer> recentOwnAnswers_;
};

// "登录": the listing ends quietly and the login window opens. "退出登录": the session goes.
void OnLoginChosen(Prompts& prompts, ListingSession& listing);
void OnSignOutChosen(Page& page);

}  // namespace tavrimo
