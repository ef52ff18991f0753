// Which page comes next, and when there is none.
#include "listing/paging_rule.h"

#include <cstdlib>
#include <optional>

#include "listing/list_request.h"

namespace tavrimo {

std::int64_t RequestCursor(const Text& address) {
  const std::optional<Text> cursor = QueryValue(address, "max_cursor");
  return cursor ? std::strtoll(cursor->c_str(), nullptr, 10) : 0;
}

TakenPage PagingRule::Take(const ListAnswer& answer, const Text& address, bool newRun, int maxPages) {
  TakenPage taken;
  if (pages_ >= maxPages) return taken;
  if (newRun) listedIds_.clear();
  for (const ListedPost& post : answer.posts) {
    if (post.media.postId.empty() || listedIds_.insert(post.media.postId).second) taken.fresh.push_back(&post);
  }
  // Our own send and the page's scroll may ask for the same page, and so may two documents of one listing (the
  // page's own reload after a sign-in and the homepage opened anew): the second answer is skipped.
  if (taken.fresh.empty() && !answer.posts.empty()) {
    taken.step = PageStep::kRepeated;
    return taken;
  }
  ++pages_;
  hasMore_ = answer.hasMore;
  const bool moved = answer.maxCursor != 0 && answer.maxCursor != RequestCursor(kind_, address);
  if (moved) cursor_ = answer.maxCursor;
  const bool pages = SourcePages(kind_);
  taken.step = pages && hasMore_ && moved && pages_ < maxPages ? PageStep::kAskNext : PageStep::kLast;
  if (taken.step == PageStep::kAskNext && StopsAt(stop_, kind_, answer)) {
    taken.step = PageStep::kLast;
    stoppedEarly_ = true;
  }
  return taken;
}

bool SourceListsNewestFirst(SourceKind kind) { return kind == SourceKind::kHomepage || kind == SourceKind::kLikes; }

bool StopsAt(const PagingStop& stop, SourceKind kind, const ListAnswer& answer) {
  if (!SourceListsNewestFirst(kind) || answer.posts.empty()) return false;
  if (!stop.known && stop.olderThan <= 0) return false;
  for (const ListedPost& post : answer.posts) {
    const std::int64_t made = post.media.createTime;
    const bool older = stop.olderThan > 0 && made != 0 && made < stop.olderThan;
    if (!older && !(stop.known && stop.known(post.media))) return false;
  }
  return true;
}

Text PagingRule::NextPageRequest() const {
  if (lastListRequest_.empty()) return Text();
  Text next = SourceNextPageAddress(kind_, lastListRequest_, cursor_);
  if (next.empty()) return next;
  // A reusable signature is kept: such a page signs its list requests once, when it builds them, not as they leave.
  if (const std::optional<Text> signature = QueryValue(lastListRequest_, "_signature")) {
    next += "&_signature=" + *signature;
  }
  return next;
}

}  // namespace tavrimo
