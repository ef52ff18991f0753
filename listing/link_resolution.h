// From the pasted homepage link to the address the hidden browser opens.
#pragma once

#include "listing/listing_session.h"

namespace tavrimo {

// "开始获取" on pasted text: empties the list, takes the first web link of the text, resolves a short link ("http"
// scheme, exact case) through the first anchor of its redirect page on a worker thread (the result comes back as an
// event; a newer listing makes it moot), and tells the page to open the result; any other web link is opened as
// typed. With no link, an unreachable short link or a redirect page naming no http(s) address, loads a blank page
// and shows the timed box "未找到主页链接" instead. Returns without waiting for the page: the link found, for the
// link box to show, or "" when there is none or no browser can start (the box then keeps what the person typed).
Text ListFromPastedText(ListingPorts ports, ListingSession& listing, const Text& pasted);

}  // namespace tavrimo
