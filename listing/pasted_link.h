// The web link inside a pasted text: the service's app copies a share text around the link, not a bare link.
#pragma once

#include "util/types.h"
#include "util/web_address.h"

namespace tavrimo {

// The first http:// or https:// link of text (scheme in any letter case, kept as written), ending at white space or
// at a character no URL holds (any non-ASCII character, such as "，" or "】", and " < > \ ^ ` { | }), with
// trailing punctuation and unmatched closing brackets dropped; "" when text holds no such link with a host.
Text FindWebLink(const Text& text);

// True when link takes the short-link road: its scheme is exactly "http", in lower case.
bool IsShortLink(const Text& link);

}  // namespace tavrimo
