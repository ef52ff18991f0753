// Which requests of the homepage are list requests, and how the next page of one is asked for.
#pragma once

#include <cstdint>
#include <optional>

#include "util/types.h"

namespace tavrimo {

// The list paths of the three generations of homepages: today's web list, the 2020 list and the older one.
inline constexpr const char* kListPaths[] = {"/aweme/v1/web/aweme/post/", "/web/api/v2/aweme/post/",
                                              "/aweme/v1/aweme/post/"};
// The parameters a page's signing script adds; a request sent for the page leaves them out so that it signs anew.
inline constexpr const char* kSignatureParameters[] = {"msToken", "a_bogus", "_signature"};

// True when address carries "_signature=" anywhere (exact case), or its path is exactly one of kListPaths. Nothing
// else is a list request: the profile, favourites and comment requests of the same page are not.
bool IsListRequest(const Text& address);

// True when the page's list answer to address may be asked for again by the program ("_signature=" anywhere); the
// other list requests are signed for one use only.
bool MayBeFetchedAgain(const Text& address);

// The path of an absolute or relative address: from the first "/" after the authority to "?" or "#" ("/" for an
// address with a host and no path); "" for a text WebAddress refuses.
Text AddressPath(const Text& address);

// The raw (still encoded) value of the first query parameter named name; nothing when it is absent.
std::optional<Text> QueryValue(const Text& address, const Text& name);

// address with the cursor parameter cursorName (max_cursor by default) set to cursor (added when missing) and without kSignatureParameters; the other parameters
// keep their order and text, empty ones dropped. The page's scripts sign the result as it leaves. "" for a text
// WebAddress refuses (a space or control byte in it, longer than WebAddress::kMaxLength).
Text NextPageAddress(const Text& address, std::int64_t cursor, const char* cursorName = "max_cursor");

}  // namespace tavrimo
