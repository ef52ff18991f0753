// The origin of a page's address, as the browser layer keys its site data and sessions by it.
#pragma once

#include "util/types.h"

namespace tavrimo {

// scheme://host[:port] of an http(s) address, scheme and host in lower case and without user info; "" for any
// other address.
Text OriginOf(const Text& address);

}  // namespace tavrimo
