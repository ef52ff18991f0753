// A homepage's listing across its pages.
#include "listing/listing_session.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "runtime/row_status.h"
#include "listing/list_request.h"
#include "net/win_http_session.h"
#include "util/web_address.h"

namespace tavrimo {
namespace {

// The cursor a list request asks from; 0 for the first page (no cursor, or an empty one).
std::int64_t RequestCursor(const Text& address) {
  const std::optional<Text> cursor = QueryValue(address, "max_cursor");
  return cursor ? std::strtoll(cursor->c_str(), nullptr, 10) : 0;
}

bool AsksFirstPage(const Text& address) { return RequestCursor(address) == 0; }

}  // namespace

ListingSession::~ListingSession() {
  Cancel(nudgeTimer_);
  Cancel(stallTimer_);
  Cancel(verificationTimer_);
  for (WaitingFetch& waiting : waiting_) Cancel(waiting.timer);
}

void ListingSession::Begin() {
  Cancel(nudgeTimer_);
  Cancel(stallTimer_);
  Cancel(verificationTimer_);
  for (WaitingFetch& waiting : waiting_) Cancel(waiting.timer);
  waiting_.clear();
  recentOwnAnswers_.clear();
  HideVerification();
  if (std::exchange(wallShown_, false)) ports_.prompts.HideLoginWall();
  ++generation_;
  halt_ = ListingHalt::kNone;
  live_ = true;
  opened_ = false;
  finished_ = false;
  blocked_ = false;
  homepage_.clear();
  listRequestSeen_ = false;
  pages_ = 0;
  hasMore_ = false;
  cursor_ = 0;
  lastListRequest_.clear();
  listedIds_.clear();
  ports_.page.SetListing(generation_);
}

// While the login wall is shown the page belongs to the person signing in: what it asks and receives then (its own
// reload after the sign-in included) lists nothing. The listing starts again once the session is there.
bool ListingSession::Listening() const { return live_ && !wallShown_; }

void ListingSession::OnRequest(const Text& address) {
  if (!Listening() || !IsListRequest(address)) return;
  NoteListRequest();
  if (!MayBeFetchedAgain(address)) return;
  lastListRequest_ = address;
  FetchAgain(address);
}

void ListingSession::FetchAgain(const Text& address) {
  const std::uint64_t generation = generation_;
  Executor& executor = ports_.executor;
  // The GUI thread never waits on the network. The session lives as long as the executor, which outlives its
  // workers' results.
  executor.StartDetached([this, &executor, generation, address] {
    ListAnswer answer = ReadListAnswer(WinHttpSession(address));
    executor.Post([this, generation, address, answer = std::move(answer)] {
      FetchedAgain(generation, address, answer);
    });
  });
}

// Meanwhile a new listing may have begun, or the page's own answer arrived.
void ListingSession::FetchedAgain(std::uint64_t generation, const Text& address, const ListAnswer& answer) {
  if (generation != generation_) return;
  if (answer.reading == ListAnswer::Reading::kList) {
    AddPage(answer, address, AsksFirstPage(address));
    return;
  }
  for (auto own = recentOwnAnswers_.begin(); own != recentOwnAnswers_.end(); ++own) {
    if (own->address != address) continue;
    const ListAnswer ownAnswer = ReadListAnswer(own->body);
    recentOwnAnswers_.erase(own);
    if (ownAnswer.reading == ListAnswer::Reading::kList) {
      AddPage(ownAnswer, address, AsksFirstPage(address));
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
    const ListAnswer own = ReadListAnswer(*ownBody);
    if (own.reading == ListAnswer::Reading::kList) return AddPage(own, waiting.address, AsksFirstPage(waiting.address));
  }
  ReportUnreadableFirstPage(waiting.reading);
}

void ListingSession::OnPageAnswer(const Text& address, const Text& body) {
  if (!Listening() || !IsListRequest(address)) return;
  if (MayBeFetchedAgain(address)) {
    // The program's own fetch is the answer of this road; the page's serves only when that one is unreadable.
    for (std::size_t k = 0; k < waiting_.size(); ++k) {
      if (waiting_[k].address == address) return SettleWaitingFetch(k, &body);
    }
    recentOwnAnswers_.push_back({address, body});
    if (recentOwnAnswers_.size() > limits_.recentOwnAnswers) recentOwnAnswers_.pop_front();
    return;
  }
  NoteListRequest();
  lastListRequest_ = address;
  const ListAnswer answer = ReadListAnswer(body);
  if (answer.reading == ListAnswer::Reading::kList) return AddPage(answer, address, false);
  // A later page that cannot be read leaves the rows listed so far; when more was promised, paging is blocked.
  if (pages_ == 0) return ReportUnreadableFirstPage(answer.reading);
  if (hasMore_) OnPagingBlocked();
}

void ListingSession::AddPage(const ListAnswer& answer, const Text& address, bool newRun) {
  if (pages_ >= limits_.maxPages) return;
  if (newRun) listedIds_.clear();
  std::vector<const ListedPost*> fresh;
  for (const ListedPost& post : answer.posts) {
    if (post.media.postId.empty() || listedIds_.insert(post.media.postId).second) fresh.push_back(&post);
  }
  // Our own send and the page's scroll may ask for the same page, and so may two documents of one listing (the
  // page's own reload after a sign-in and the homepage opened anew): the second answer is skipped. The page's request
  // ended the wait for the next page, so it starts again; the stall time runs on from the last new page.
  if (fresh.empty() && !answer.posts.empty()) {
    if (stallTimer_ != 0) NudgePage();
    return;
  }
  VideoListView& list = ports_.list;
  for (const ListedPost* post : fresh) {
    const Text status = isSaved && isSaved(post->media) ? Text(kStatusAlreadySaved) : Text();
    list.AppendRow(VideoRow{std::to_string(list.RowCount() + 1), post->title, post->address, status}, post->media);
  }
  ++pages_;
  hasMore_ = answer.hasMore;
  const bool moved = answer.maxCursor != 0 && answer.maxCursor != RequestCursor(address);
  if (moved) cursor_ = answer.maxCursor;
  if (!hasMore_ || !moved || pages_ >= limits_.maxPages) return StopPaging();
  AskForNextPage();
}

void ListingSession::AskForNextPage() {
  Cancel(stallTimer_);
  NudgePage();
  stallTimer_ = StartTimer(limits_.stallMs, &ListingSession::OnStalled);
}

void ListingSession::NudgePage() {
  Cancel(nudgeTimer_);
  ports_.page.ScrollToEnd();
  nudgeTimer_ = StartTimer(limits_.nudgeMs, &ListingSession::SendNextPageRequest);
}

void ListingSession::SendNextPageRequest() {
  nudgeTimer_ = 0;
  if (lastListRequest_.empty()) return;
  Text next = NextPageAddress(lastListRequest_, cursor_);
  // A reusable signature is kept: such a page signs its list requests once, when it builds them, not as they leave.
  if (const std::optional<Text> signature = QueryValue(lastListRequest_, "_signature")) {
    next += "&_signature=" + *signature;
  }
  ports_.page.SendFromPage(next);
}

void ListingSession::StopPaging() {
  Cancel(nudgeTimer_);
  Cancel(stallTimer_);
  finished_ = true;
}

void ListingSession::OnStalled() {
  stallTimer_ = 0;
  if (hasMore_) return OnPagingBlocked();
  StopPaging();
}

void ListingSession::OnPagingBlocked() {
  StopPaging();
  if (std::exchange(blocked_, true)) return;
  const std::uint64_t generation = generation_;
  ports_.page.CheckSignedIn([this, generation](bool signedIn) {
    if (generation != generation_ || !live_) return;
    if (!signedIn) {
      // The page shows its login when its own request for the next page is refused. The refusal may have answered
      // the program's send instead (the page had not drawn its last page when it was scrolled), so the page is
      // scrolled to its end again: it asks by itself and shows the login a person can sign in with.
      ports_.page.ScrollToEnd();
      wallShown_ = true;
      if (!ports_.prompts.ShowLoginWall()) {
        // Nobody to sign in: the listing ends as when the wall is closed, without its message.
        wallShown_ = false;
        EndQuietly();
        halt_ = ListingHalt::kNeedsLogin;
      }
      return;
    }
    // Signed in and still stopped: an expired session or a limit of the service. The list is partial.
    const Text text = "获取中断，已获取" + std::to_string(ports_.list.RowCount()) + "个作品";
    ports_.prompts.ShowTimedMessage(text, kMainWindowCaption, {}, limits_.partialListBoxMs);
  });
}

void ListingSession::OnSignedIn() {
  if (!std::exchange(wallShown_, false)) return;
  ports_.prompts.HideLoginWall();
  const Text address = homepage_;
  Begin();
  ports_.list.DeleteAllRows();
  Open(address);
}

void ListingSession::OnLoginWallClosed() {
  if (!std::exchange(wallShown_, false)) return;
  const Text text = "未登录，只获取到" + std::to_string(ports_.list.RowCount()) + "个作品";
  ports_.prompts.ShowTimedMessage(text, kMainWindowCaption, {}, limits_.partialListBoxMs);
}

void ListingSession::EndQuietly() {
  Begin();
  live_ = false;
}

void ListingSession::Open(const Text& address) {
  opened_ = true;
  homepage_ = address;
  ports_.page.Open(address);
}

void ListingSession::OnBrowserLost() {
  const bool cutShort = live_ && opened_ && !finished_;
  Begin();
  live_ = false;
  if (cutShort) ports_.prompts.ShowTimedMessage(kBrowserLostMessage, kMainWindowCaption);
}

void ListingSession::OnBrowserClosed() { EndQuietly(); }

void ListingSession::NoteListRequest() {
  listRequestSeen_ = true;
  Cancel(nudgeTimer_);
  Cancel(verificationTimer_);
  HideVerification();
}

void ListingSession::OnPageLoaded(const Text& address) {
  if (!Listening() || listRequestSeen_ || !IsWebAddress(address)) return;
  Cancel(verificationTimer_);
  verificationTimer_ = StartTimer(limits_.verificationMs, &ListingSession::ShowVerification);
}

void ListingSession::ShowVerification() {
  verificationTimer_ = 0;
  if (listRequestSeen_ || verificationShown_) return;
  verificationShown_ = true;
  if (!ports_.prompts.ShowCheck()) {
    // Nobody to complete the check: the listing ends as when its window is closed.
    OnVerificationClosed();
    halt_ = ListingHalt::kNeedsCheck;
  }
}

void ListingSession::HideVerification() {
  if (!verificationShown_) return;
  verificationShown_ = false;
  ports_.prompts.HideCheck();
}

void ListingSession::OnVerificationClosed() {
  verificationShown_ = false;
  EndQuietly();
  ports_.page.Open("about:blank");
}

void ListingSession::ReportUnreadableFirstPage(ListAnswer::Reading reading) {
  if (reading == ListAnswer::Reading::kNotJson) ports_.prompts.ShowMessage(kParseFailedMessage);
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

}  // namespace tavrimo
