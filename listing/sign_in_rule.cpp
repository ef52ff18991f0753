// What the login wall's events do to a listing.
#include "listing/sign_in_rule.h"

#include <string>

namespace tavrimo {

SessionVerdict AfterSessionAnswer(ListingState state, bool signedIn) {
  if (state != ListingState::kPaging && state != ListingState::kFinished) return SessionVerdict::kNothing;
  return signedIn ? SessionVerdict::kPartialList : SessionVerdict::kLoginWall;
}

bool StartsAgainOnSignIn(ListingState state) { return state == ListingState::kAtLoginWall; }

std::optional<ListingState> AfterLoginWallClosed(ListingState state) {
  if (state == ListingState::kAtLoginWall) return ListingState::kFinished;
  return std::nullopt;
}

Text PartialListText(int rows) { return "获取中断，已获取" + std::to_string(rows) + "个作品"; }

Text NotSignedInText(int rows) { return "未登录，只获取到" + std::to_string(rows) + "个作品"; }

}  // namespace tavrimo
