// The login wall. Paging found blocked while more was promised (an answer without a list, or the stall time) asks
// once per listing whether the person is signed in: a visitor gets the wall, where they may sign in or give up; a
// signed-in person is told the list is partial (an expired session or a limit of the service).
#pragma once

#include <optional>

#include "listing/listing_state.h"
#include "util/types.h"

namespace tavrimo {

enum class SessionVerdict {
  kNothing,      // the answer came too late: the listing is past paging's block (at the wall already, or ended)
  kLoginWall,    // not signed in: the wall shows
  kPartialList,  // signed in and still stopped: a box says how many posts were listed
};

// The session's answer, asked when paging was found blocked in state (which may have paged on meanwhile).
SessionVerdict AfterSessionAnswer(ListingState state, bool signedIn);

// The session appeared: true only at the wall, where the listing then starts again from the first page on an emptied
// list, so that the newest posts come first and each is listed once.
bool StartsAgainOnSignIn(ListingState state);

// The person closed the wall: the rows listed stay and paging stays ended; nothing when no wall is shown.
std::optional<ListingState> AfterLoginWallClosed(ListingState state);

// The boxes' texts, rows being the number of posts listed.
Text PartialListText(int rows);
Text NotSignedInText(int rows);

}  // namespace tavrimo
