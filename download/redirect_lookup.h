// The lookup of a play address, shared by the download task and the preview.
#pragma once

#include <atomic>

#include "listing/post.h"
#include "util/types.h"

namespace tavrimo {

// Referer and User-Agent lines (CR LF separated) that make a media request look like the homepage's own browser's:
// the Referer is pageAddress's origin and "/" (no Referer when it is not an http(s) address). A part left empty is
// left out, and the client's default is sent.
Text MediaRequestHeaders(const Text& pageAddress, const Text& userAgent);

// Asks address without following redirects, reading only the status and headers, never the body. The video's
// address: the last "Location: " target (any letter case) when there is one, address itself when it answers 2xx
// without one, "" otherwise or when the request failed. headers are sent with the request. cancel, set from any
// thread, breaks the request off within about a second ("" then); nullptr: never cancelled. status, when given, is
// set to the answer's status (0 when none arrived).
Text LookUpVideoAddress(const Text& address, const Text& headers, const std::atomic<bool>* cancel = nullptr,
                        int* status = nullptr);

// The address a video's body comes from, for one of its candidate addresses: a play address (the row's, or one of
// the post's) leads to the video through a redirect and is looked up; a quality's own address is the video itself.
// cancel breaks a lookup off and status tells its answer as LookUpVideoAddress says (0 when nothing was asked).
Text VideoAddressOf(const PostMedia& media, const Text& rowAddress, const Text& candidate, const Text& headers,
                    const std::atomic<bool>* cancel = nullptr, int* status = nullptr);

}  // namespace tavrimo
