// The lookup of a play address, shared by the download task and the preview.
#pragma once

#include "util/types.h"

namespace tavrimo {

// Referer and User-Agent lines (CR LF separated) that make a media request look like the homepage's own browser's:
// the Referer is scheme://host/ of pageAddress. A part left empty is left out, and the client's default is sent.
Text MediaRequestHeaders(const Text& pageAddress, const Text& userAgent);

// Asks address without following redirects, reading only the status and headers, never the body. The video's
// address: the last "Location: " target (any letter case) when there is one, address itself when it answers 2xx
// without one, "" otherwise or when the request failed. headers are sent with the request.
Text LookUpVideoAddress(const Text& address, const Text& headers);

}  // namespace tavrimo
