// Where one homepage's listing stands. Each state owns what it started (its timers, its window), so a listing is
// never at the wall and paging at once, nor showing its check after a list request came.
#pragma once

namespace tavrimo {

enum class ListingState {
  kIdle,               // listening; no web page loaded and no list request seen yet
  kAwaitingList,       // a web page loaded without a list request: the check timer runs
  kAwaitingCheck,      // the check window is shown, until a list request comes or the person closes it
  kAwaitingFirstPage,  // a list request came; no page was listed yet (its answer may be on its way, or unreadable)
  kPaging,             // the last page promised more: the stall timer runs, the nudge timer until the page asks
  kFinished,           // paging ended; a late page is still listed and may start it again
  kAtLoginWall,        // the login wall is shown: the page belongs to the person signing in and lists nothing
  kEnded,              // given up (check window or browser closed, browser lost): nothing is read until Begin
};

// The state's name as the code spells it, for messages of tests and logs.
const char* ListingStateName(ListingState state);

// True while the listing still waits for pages that were not all listed: a browser lost then cut it short.
bool StillListing(ListingState state);

}  // namespace tavrimo
