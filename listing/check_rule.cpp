// When the check window shows and what ends it.
#include "listing/check_rule.h"

#include "util/web_address.h"

namespace tavrimo {

std::optional<ListingState> AfterPageLoaded(ListingState state, const Text& address) {
  if (!IsWebAddress(address)) return std::nullopt;
  if (state == ListingState::kIdle || state == ListingState::kAwaitingList) return ListingState::kAwaitingList;
  return std::nullopt;
}

std::optional<ListingState> AfterCheckTime(ListingState state) {
  if (state == ListingState::kAwaitingList) return ListingState::kAwaitingCheck;
  return std::nullopt;
}

std::optional<ListingState> AfterListRequest(ListingState state) {
  switch (state) {
    case ListingState::kIdle:
    case ListingState::kAwaitingList:
    case ListingState::kAwaitingCheck:
      return ListingState::kAwaitingFirstPage;
    default:
      return std::nullopt;
  }
}

std::optional<ListingState> AfterCheckClosed(ListingState state) {
  if (state == ListingState::kAwaitingCheck) return ListingState::kEnded;
  return std::nullopt;
}

}  // namespace tavrimo
