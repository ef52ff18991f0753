// The service's check: a web page that loaded and asked for no list within the check time is shown to the person,
// who completes the check there (the page's list requests follow and the window goes) or gives up by closing it.
// Each function answers the state an event moves the listing to; nothing: the event changes nothing in that state.
#pragma once

#include <optional>

#include "listing/listing_state.h"
#include "util/types.h"

namespace tavrimo {

// The page finished loading address. Only a web page is waited on, and only while no list request came; a load
// while waiting starts the check time again, a load while the window is shown leaves it.
std::optional<ListingState> AfterPageLoaded(ListingState state, const Text& address);

// The check time ran out with still no list request: the window shows.
std::optional<ListingState> AfterCheckTime(ListingState state);

// A list request of the page (or its answer) came: the check, awaited or shown, is over.
std::optional<ListingState> AfterListRequest(ListingState state);

// The person closed the check window: the listing is given up. Only a shown window can be closed; a second close,
// or one reported after a list request hid the window, changes nothing.
std::optional<ListingState> AfterCheckClosed(ListingState state);

}  // namespace tavrimo
