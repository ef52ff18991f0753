// From the pasted homepage link to the address the hidden browser opens.
#pragma once

#include "listing/listing_session.h"

namespace tavrimo {

// The first anchor address of a short link's redirect page, asked without following the redirect; "" when the
// link cannot be reached (reached false) or the anchor is not an http(s) address (a page script or a local file must
// never open). Waits on the network: a worker's call, or a program's without a window.
Text ResolveShortLink(const Text& link, bool& reached);
Text ResolveShortLink(const Text& link);

// "开始获取" on pasted text: takes the first web link of the text (ReadPastedSource), empties the list, resolves a short link ("http"
// scheme, exact case) through the first anchor of its redirect page on a worker thread (the result comes back as an
// event; a newer listing makes it moot), and tells the page to open the result; any other web link is opened as
// typed. The listing lists what the link names (SourceOfAddress; of the resolved address for a short link): one
// post, a mix in its order, or a homepage. With no link, an unreachable short link or a redirect page naming no http(s) address, shows the timed box
// "未找到主页链接" instead (a short link's failure loads a blank page first); text without any link leaves the list and
// the listing as they were. Returns without waiting for the page: the link found, for the
// link box to show, or "" when there is none or no browser can start (the box then keeps what the person typed).
Text ListFromPastedText(ListingPorts ports, ListingSession& listing, const Text& pasted);

// The own-list pages of site ("https://host[:port]/"): where the signed-in person's likes and collections show, the
// "self" homepage with its tab named (the page asks for the list of the person whose session it holds).
Text OwnListAddress(const Text& site, SourceKind kind);

// "我的喜欢" / "我的收藏" (kind kLikes or kCollections): empties the list and opens the signed-in person's list on
// site, listing only its own list requests. With no browser, says so as "开始获取" does.
void ListOwnList(ListingPorts ports, ListingSession& listing, SourceKind kind, const Text& site);

}  // namespace tavrimo
