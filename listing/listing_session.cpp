// A homepage's listing across its pages.
#include "listing/listing_session.h"

#include <string>
#include <utility>

#include "runtime/row_status.h"
#include "listing/check_rule.h"
#include "listing/list_request.h"
#include "listing/listing_activity.h"
#include "listing/sign_in_rule.h"
#include "net/fetch.h"
#include "util/program_texts.h"
#include "util/web_address.h"

namespace tavrimo {

ListingSession::~ListingSession() {
  Cancel(nudgeTimer_);
  Cancel(stallTimer_);
  Cancel(verificationTimer_);
  Cancel(shownTextTimer_);
  for (WaitingFetch& waiting : waiting_) Cancel(waiting.timer);
}

void ListingSession::Move(ListingState next, Closing closing) {
  switch (state_) {
    case ListingState::kAwaitingList:
      Cancel(verificationTimer_);
      Cancel(shownTextTimer_);
      break;
    case ListingState::kAwaitingCheck:
      if (closing == Closing::kByProgram) ports_.prompts.HideCheck();
      break;
    case ListingState::kPaging:
      Cancel(nudgeTimer_);
      Cancel(stallTimer_);
      break;
    case ListingState::kAtLoginWall:
      if (closing == Closing::kByProgram) ports_.prompts.HideLoginWall();
      break;
    case ListingState::kIdle:
    case ListingState::kAwaitingFirstPage:
    case ListingState::kFinished:
    case ListingState::kEnded:
      break;
  }
  state_ = next;
  switch (next) {
    case ListingState::kAwaitingList:
      verificationTimer_ = StartTimer(limits_.verificationMs, &ListingSession::OnCheckTime);
      shownTextTimer_ = StartTimer(0, &ListingSession::ReadShownPageNow);
      break;
    case ListingState::kAwaitingCheck:
      // Nobody to complete the check: the listing ends as when its window is closed.
      if (!ports_.prompts.ShowCheck()) return NobodyToAct(ListingHalt::kNeedsCheck);
      Tell(kCheckShownText);
      break;
    case ListingState::kPaging:
      // The stall time runs from this page; the nudge from this scroll.
      NudgePage();
      stallTimer_ = StartTimer(limits_.stallMs, &ListingSession::OnStalled);
      break;
    case ListingState::kAtLoginWall:
      // The page shows its login when its own request for the next page is refused. The refusal may have answered
      // the program's send instead (the page had not drawn its last page when it was scrolled), so the page is
      // scrolled to its end again: it asks by itself and shows the login a person can sign in with.
      ports_.page.ScrollToEnd();
      // Nobody to sign in: the listing ends as when the wall is closed, without its message.
      if (!ports_.prompts.ShowLoginWall()) return NobodyToAct(ListingHalt::kNeedsLogin);
      Tell(kLoginShownText);
      break;
    case ListingState::kIdle:
    case ListingState::kAwaitingFirstPage:
    case ListingState::kFinished:
    case ListingState::kEnded:
      break;
  }
}

void ListingSession::StartListing(ListingState next, Closing closing) {
  Move(next, closing);
  for (WaitingFetch& waiting : waiting_) Cancel(waiting.timer);
  waiting_.clear();
  recentOwnAnswers_.clear();
  ++generation_;
  opened_ = false;
  homepage_.clear();
  sessionAsked_ = false;
  sessionPending_ = false;
  source_ = ListSource{};
  paging_ = PagingRule();
  stop_ = PagingStop{};
  pagesListed_ = 0;
  ports_.page.SetListing(generation_);
}

void ListingSession::Begin() {
  halt_ = ListingHalt::kNone;
  StartListing(ListingState::kIdle);
  if (onHolding) onHolding(Text());
}

void ListingSession::NobodyToAct(ListingHalt halt) {
  // The window was never shown: there is nothing to hide.
  StartListing(ListingState::kEnded, Closing::kByPerson);
  if (halt == ListingHalt::kNeedsCheck) ports_.page.Open("about:blank");
  halt_ = halt;
  Tell(halt == ListingHalt::kNeedsCheck ? kNeedsCheckText : kNeedsLoginText);
}

void ListingSession::OnRequest(const Text& address) {
  if (!Listening() || !IsSourceRequest(source_, address)) return;
  OnListRequestSeen();
  if (!MayBeFetchedAgain(address)) return;
  paging_.ModelOn(address);
  FetchAgain(address);
}

void ListingSession::FetchAgain(const Text& address) {
  const std::uint64_t generation = generation_;
  const SourceKind kind = source_.kind;
  Executor& executor = ports_.executor;
  // The GUI thread never waits on the network. The session lives as long as the executor, which outlives its
  // workers' results.
  executor.StartDetached([this, &executor, generation, kind, address] {
    FetchRequest request;
    request.address = address;
    request.client = FetchClient::kSession;
    ListAnswer answer = ReadSourceAnswer(kind, Fetch(request).body);
    executor.Post([this, generation, address, answer = std::move(answer)] {
      FetchedAgain(generation, address, answer);
    });
  });
}

// Meanwhile a new listing may have begun, or the page's own answer arrived.
void ListingSession::FetchedAgain(std::uint64_t generation, const Text& address, const ListAnswer& answer) {
  if (generation != generation_) return;
  if (answer.reading == ListAnswer::Reading::kList) {
    AddPage(answer, address, AsksFirstPage(source_.kind, address));
    return;
  }
  for (auto own = recentOwnAnswers_.begin(); own != recentOwnAnswers_.end(); ++own) {
    if (own->address != address) continue;
    const ListAnswer ownAnswer = ReadSourceAnswer(source_.kind, own->body);
    recentOwnAnswers_.erase(own);
    if (ownAnswer.reading == ListAnswer::Reading::kList) {
      AddPage(ownAnswer, address, AsksFirstPage(source_.kind, address));
    } else {
      ReportUnreadableFirstPage(answer.reading);
    }
    return;
  }
  if (!ports_.page.ObservesAnswers()) {
    ReportUnreadableFirstPage(answer.reading);
    return;
  }
  const std::uint64_t timer = ports_.executor.StartTimer(limits_.ownAnswerWaitMs, [this, generation, address] {
    if (generation != generation_) return;
    for (std::size_t k = 0; k < waiting_.size(); ++k) {
      if (waiting_[k].address == address) return SettleWaitingFetch(k, nullptr);
    }
  });
  waiting_.push_back({address, answer.reading, timer});
}

void ListingSession::SettleWaitingFetch(std::size_t index, const Text* ownBody) {
  WaitingFetch waiting = std::move(waiting_[index]);
  waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(index));
  Cancel(waiting.timer);
  if (ownBody != nullptr) {
    const ListAnswer own = ReadSourceAnswer(source_.kind, *ownBody);
    if (own.reading == ListAnswer::Reading::kList) return AddPage(own, waiting.address, AsksFirstPage(source_.kind, waiting.address));
  }
  ReportUnreadableFirstPage(waiting.reading);
}

void ListingSession::OnPageAnswer(const Text& address, const Text& body) {
  if (!Listening() || !IsSourceRequest(source_, address)) return;
  if (MayBeFetchedAgain(address)) {
    // The program's own fetch is the answer of this road; the page's serves only when that one is unreadable.
    for (std::size_t k = 0; k < waiting_.size(); ++k) {
      if (waiting_[k].address == address) return SettleWaitingFetch(k, &body);
    }
    recentOwnAnswers_.push_back({address, body});
    if (recentOwnAnswers_.size() > limits_.recentOwnAnswers) recentOwnAnswers_.pop_front();
    return;
  }
  OnListRequestSeen();
  paging_.ModelOn(address);
  const ListAnswer answer = ReadSourceAnswer(source_.kind, body);
  if (answer.reading == ListAnswer::Reading::kList) return AddPage(answer, address, false);
  // A later page that cannot be read leaves the rows listed so far; when more was promised, paging is blocked.
  if (state_ == ListingState::kAwaitingFirstPage) return ReportUnreadableFirstPage(answer.reading);
  if (paging_.PromisedMore()) OnPagingBlocked();
}

void ListingSession::AddPage(const ListAnswer& answer, const Text& address, bool newRun) {
  // A fetch that ends while the wall is shown lists nothing, as the page's own answers then do.
  if (!Listening()) return;
  const TakenPage taken = paging_.Take(answer, address, newRun, limits_.maxPages);
  switch (taken.step) {
    case PageStep::kDropped:
      return;
    case PageStep::kRepeated:
      // The page's request ended the wait for the next page, so it starts again; the stall time runs on from the
      // last new page.
      if (state_ == ListingState::kPaging) NudgePage();
      return;
    case PageStep::kAskNext:
    case PageStep::kLast:
      break;
  }
  VideoListView& list = ports_.list;
  // The first rows tell what the list holds: whose posts, or which mix.
  if (!taken.fresh.empty() && list.RowCount() == 0 && onHolding) {
    onHolding(HoldingText(source_, taken.fresh.front()->media));
  }
  for (const ListedPost* post : taken.fresh) {
    PostMedia media = post->media;
    media.sourceName = SourceNameOf(source_, media);
    const Text status = isIgnored && isIgnored(media) ? Text(RowStatusText(RowStatus::kIgnored))
                        : isSaved && isSaved(media) ? Text(RowStatusText(RowStatus::kAlreadySaved))
                                                    : Text();
    list.AppendRow(VideoRow{std::to_string(list.RowCount() + 1), post->title, post->address, status}, media);
  }
  if (!taken.fresh.empty()) ++pagesListed_;
  if (taken.step == PageStep::kAskNext) {
    Tell(PagesListedText(list.RowCount(), pagesListed_));
    return Move(ListingState::kPaging);
  }
  Move(ListingState::kFinished);
  Tell(ListingFinishedText(source_, list.RowCount()));
}

void ListingSession::NudgePage() {
  Cancel(nudgeTimer_);
  ports_.page.ScrollToEnd();
  nudgeTimer_ = StartTimer(limits_.nudgeMs, &ListingSession::SendNextPageRequest);
}

void ListingSession::SendNextPageRequest() {
  nudgeTimer_ = 0;
  const Text next = paging_.NextPageRequest();
  if (!next.empty()) ports_.page.SendFromPage(next);
}

void ListingSession::OnStalled() {
  stallTimer_ = 0;
  if (paging_.PromisedMore()) return OnPagingBlocked();
  Move(ListingState::kFinished);
  Tell(ListingFinishedText(source_, ports_.list.RowCount()));
}

void ListingSession::OnPagingBlocked() {
  Move(ListingState::kFinished);
  if (std::exchange(sessionAsked_, true)) return;
  const std::uint64_t generation = generation_;
  sessionPending_ = true;
  ports_.page.CheckSignedIn([this, generation](bool signedIn) {
    if (generation != generation_) return;
    sessionPending_ = false;
    switch (AfterSessionAnswer(state_, signedIn)) {
      case SessionVerdict::kNothing:
        return;
      case SessionVerdict::kLoginWall:
        return Move(ListingState::kAtLoginWall);
      case SessionVerdict::kPartialList:
        Tell(PartialListText(ports_.list.RowCount()));
        ports_.prompts.ShowTimedMessage(PartialListText(ports_.list.RowCount()), kProgramCaption, {},
                                        limits_.partialListBoxMs);
        return;
    }
  });
}

void ListingSession::OnSignedIn() {
  if (!StartsAgainOnSignIn(state_)) return;
  const Text address = homepage_;
  const ListSource source = source_;
  PagingStop stop = stop_;
  Begin();  // leaving the wall hides it
  ports_.list.DeleteAllRows();
  Open(address, source, std::move(stop));
}

void ListingSession::OnLoginWallClosed() {
  const std::optional<ListingState> next = AfterLoginWallClosed(state_);
  if (!next) return;
  Move(*next, Closing::kByPerson);
  Tell(NotSignedInText(ports_.list.RowCount()));
  ports_.prompts.ShowTimedMessage(NotSignedInText(ports_.list.RowCount()), kProgramCaption, {},
                                  limits_.partialListBoxMs);
}

void ListingSession::EndQuietly() { StartListing(ListingState::kEnded); }

void ListingSession::Open(const Text& address, const ListSource& source, PagingStop stop) {
  source_ = source;
  paging_ = PagingRule(source.kind);
  stop_ = stop;
  paging_.SetStop(std::move(stop));
  opened_ = true;
  homepage_ = address;
  Tell(OpeningText(source));
  ports_.page.Open(address);
}

void ListingSession::OnBrowserLost() {
  const bool cutShort = opened_ && StillListing(state_);
  StartListing(ListingState::kEnded);
  if (!cutShort) return;
  Tell(kBrowserLostMessage);
  ports_.prompts.ShowTimedMessage(kBrowserLostMessage, kProgramCaption);
}

void ListingSession::OnBrowserClosed() { EndQuietly(); }

void ListingSession::OnListRequestSeen() {
  if (const std::optional<ListingState> next = AfterListRequest(state_)) return Move(*next);
  // The page asked by itself: the program need not send for it.
  Cancel(nudgeTimer_);
}

void ListingSession::OnPageLoaded(const Text& address) {
  if (const std::optional<ListingState> next = AfterPageLoaded(state_, address)) Move(*next);
}

void ListingSession::OnCheckTime() {
  verificationTimer_ = 0;
  if (const std::optional<ListingState> next = AfterCheckTime(state_)) Move(*next);
}

void ListingSession::OnVerificationClosed() {
  const std::optional<ListingState> next = AfterCheckClosed(state_);
  if (!next) return;
  StartListing(*next, Closing::kByPerson);
  ports_.page.Open("about:blank");
  Tell(kCheckClosedText);
}

void ListingSession::OnPageFailed(const Text& address, const Text& /*reason*/) {
  // Only the listing's own page counts, and only until its first page: later pages come from its requests.
  if (!opened_ || !IsWebAddress(address)) return;
  switch (state_) {
    case ListingState::kIdle:
    case ListingState::kAwaitingList:
    case ListingState::kAwaitingCheck:
    case ListingState::kAwaitingFirstPage:
      return EndWith(ListingHalt::kUnreachable, kSiteUnreachableText);
    default:
      return;
  }
}

void ListingSession::EndWith(ListingHalt halt, const char* text) {
  StartListing(ListingState::kEnded);
  halt_ = halt;
  Tell(text);
}

void ListingSession::ReadShownPageNow() {
  shownTextTimer_ = 0;
  const std::uint64_t generation = generation_;
  ports_.page.ReadShownText([this, generation](const Text& shown) {
    if (generation == generation_) OnShownText(shown);
  });
}

void ListingSession::OnShownText(const Text& shown) {
  if (state_ != ListingState::kAwaitingList) return;
  switch (ReadShownPage(shown)) {
    case ShownPage::kNoSuchUser:
      // The check window must not open over a page that says the user does not exist.
      EndWith(ListingHalt::kNoSuchUser, kNoSuchUserText);
      ports_.page.Open("about:blank");
      return;
    case ShownPage::kCheck:
      return Move(ListingState::kAwaitingCheck);
    case ShownPage::kOther:
      shownTextTimer_ = StartTimer(limits_.shownTextPollMs, &ListingSession::ReadShownPageNow);
      return;
  }
}

void ListingSession::ReportUnreadableFirstPage(ListAnswer::Reading reading) {
  if (reading != ListAnswer::Reading::kNotJson) return;
  Tell(kParseFailedMessage);
  ports_.prompts.ShowMessage(kParseFailedMessage);
}

void ListingSession::Cancel(std::uint64_t& timer) {
  if (timer != 0) ports_.executor.CancelTimer(timer);
  timer = 0;
}

std::uint64_t ListingSession::StartTimer(int delayMs, void (ListingSession::*routine)()) {
  const std::uint64_t generation = generation_;
  return ports_.executor.StartTimer(delayMs, [this, generation, routine] {
    if (generation == generation_) (this->*routine)();
  });
}

void OnLoginChosen(Prompts& prompts, ListingSession& listing) {
  listing.EndQuietly();
  prompts.ShowLoginWindow();
}

void OnSignOutChosen(Page& page) { page.SignOut(); }

const char* HaltText(ListingHalt halt) {
  switch (halt) {
    case ListingHalt::kUnreachable:
      return kSiteUnreachableText;
    case ListingHalt::kNoSuchUser:
      return kNoSuchUserText;
    case ListingHalt::kNone:
    case ListingHalt::kNeedsCheck:
    case ListingHalt::kNeedsLogin:
      break;
  }
  return "";
}

}  // namespace tavrimo
