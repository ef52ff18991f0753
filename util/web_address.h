// Web addresses: telling an http(s) address with a host, and resolving a reference (a Location) against the address
// it came from.
#pragma once

#include <string_view>

#include "util/types.h"

namespace tavrimo {

// The length of the web scheme text starts with ("http://" or "https://", in any letter case); 0 for neither.
std::size_t WebSchemeLength(std::string_view text);

// True when address starts with "http://" or "https://" (in any letter case) followed by a host.
bool IsWebAddress(const Text& address);

// The absolute address reference names when read on the page base: an absolute reference as it stands, a
// scheme-relative one ("//host/x") with base's scheme, a path ("/x"), a query ("?q") or a relative path ("x",
// "../x") in base's place, dot segments removed. A reference with spaces or control bytes around it is trimmed first.
Text ResolveReference(const Text& base, const Text& reference);

}  // namespace tavrimo
