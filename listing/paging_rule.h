// When a listing asks for its next page. Each readable answer is one page: its new posts are listed, and the listing
// asks for more only while the answer promises more and its cursor moves on from the request's, up to the most
// pages. Asking scrolls the page to its end, where it asks by itself; when no list request follows within the nudge
// time the program sends the next page's request from the page; no new page within the stall time ends paging.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "listing/list_answer.h"
#include "listing/list_source.h"
#include "util/types.h"

namespace tavrimo {

// The cursor a list request asks from; 0 for the first page (no cursor, or an empty one).
std::int64_t RequestCursor(const Text& address);
inline bool AsksFirstPage(const Text& address) { return RequestCursor(address) == 0; }
inline bool AsksFirstPage(SourceKind kind, const Text& address) { return RequestCursor(kind, address) == 0; }

// What one readable answer does to the paging.
enum class PageStep {
  kDropped,   // the listing holds its most pages already: nothing is added
  kRepeated,  // every post was listed already (a page asked twice): nothing is added, paging goes on as it was
  kAskNext,   // fresh posts are added and the next page is to be asked for
  kLast,      // fresh posts (maybe none) are added and paging ends
};

struct TakenPage {
  PageStep step = PageStep::kDropped;
  std::vector<const ListedPost*> fresh;  // into the answer taken, in its order: the rows to append
};

// Where a sync's listing stops paging before the source's last page: at the first page whose posts are each known or
// made before olderThan. Only a source listed newest first (a homepage, the likes) stops so: a mix appends its
// episodes at its end, so its first pages say nothing of what is new.
struct PagingStop {
  std::function<bool(const PostMedia&)> known{};  // empty: no post is
  std::int64_t olderThan = 0;                     // Unix seconds; 0: no cut
};

// True when a source of kind lists its posts newest first.
bool SourceListsNewestFirst(SourceKind kind);

// True when stop ends paging at answer, a page of a source of kind: it holds posts, and every one is known or (its
// create_time known) was made before the cut.
bool StopsAt(const PagingStop& stop, SourceKind kind, const ListAnswer& answer);

// The paging facts of one listing: how far it got, not where it stands (that is ListingState), so they live here as
// data that a new listing replaces. The source decides the cursor's name; one post is a single page.
class PagingRule {
 public:
  explicit PagingRule(SourceKind kind = SourceKind::kHomepage) : kind_(kind) {}

  // Takes answer, read from the request address. An answer whose posts were all listed already changes nothing.
  // Paging ends when the answer promises no more, or when its cursor does not move on from the request's (missing, 0
  // or the same), so that the first page is never asked twice. newRun: the answer is a first page the page itself
  // asked for again, whose posts are listed again.
  TakenPage Take(const ListAnswer& answer, const Text& address, bool newRun, int maxPages);

  // Paging ends early at the first page stop stops at (StopsAt); the pages before are taken as always.
  void SetStop(PagingStop stop) { stop_ = std::move(stop); }
  // True when the last page taken ended paging by the stop, although the source promised more.
  bool StoppedEarly() const { return stoppedEarly_; }

  // The page's list request that the next page is modelled on.
  void ModelOn(const Text& address) { lastListRequest_ = address; }
  // The next page's request as the program sends it from the page; empty before any list request to model it on.
  Text NextPageRequest() const;
  // The last page taken promised more: paging that stops now was blocked.
  bool PromisedMore() const { return hasMore_; }

 private:
  SourceKind kind_;
  int pages_ = 0;
  bool hasMore_ = false;
  std::int64_t cursor_ = 0;
  Text lastListRequest_;
  std::unordered_set<Text> listedIds_;
  PagingStop stop_;
  bool stoppedEarly_ = false;
};

}  // namespace tavrimo
