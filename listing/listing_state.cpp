// Names and groups of the listing's states.
#include "listing/listing_state.h"

namespace tavrimo {

const char* ListingStateName(ListingState state) {
  switch (state) {
    case ListingState::kIdle: return "kIdle";
    case ListingState::kAwaitingList: return "kAwaitingList";
    case ListingState::kAwaitingCheck: return "kAwaitingCheck";
    case ListingState::kAwaitingFirstPage: return "kAwaitingFirstPage";
    case ListingState::kPaging: return "kPaging";
    case ListingState::kFinished: return "kFinished";
    case ListingState::kAtLoginWall: return "kAtLoginWall";
    case ListingState::kEnded: return "kEnded";
  }
  return "?";
}

bool StillListing(ListingState state) {
  switch (state) {
    case ListingState::kIdle:
    case ListingState::kAwaitingList:
    case ListingState::kAwaitingCheck:
    case ListingState::kAwaitingFirstPage:
    case ListingState::kPaging:
      return true;
    // At the wall paging had ended already: the wall waits for the person, not for pages.
    case ListingState::kFinished:
    case ListingState::kAtLoginWall:
    case ListingState::kEnded:
      return false;
  }
  return false;
}

}  // namespace tavrimo
