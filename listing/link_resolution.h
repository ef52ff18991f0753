// From the pasted homepage link to the address the hidden browser opens.
#pragma once

#include "listing/listing_session.h"
#include "runtime/gui_runtime.h"

namespace tavrimo {

// Start button handler: empties the list, takes the first web link of the pasted text and leaves it in the edit box,
// resolves a short link ("http" scheme, exact case) through the first anchor of its redirect page on a worker
// thread (the result comes back as an event; a newer click makes it moot), and tells the browser to open the result; any other web link is opened as typed. With no link, an unreachable short link or a
// redirect page naming no http(s) address, loads a blank page and shows the timed box "未找到主页链接" instead.
// Returns without waiting for the page.
void OnStartClicked(GuiRuntime& gui, ListingSession& listing);

}  // namespace tavrimo
