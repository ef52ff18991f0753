// Reading a proxy text in the Windows form: entries "[scheme=][http://]host[:port]" separated by ";" or spaces.
#pragma once

#include "util/types.h"

namespace tavrimo {

// Picks the proxy that proxyList names for a URL of the given scheme ("http" or "https"): the entry written
// "scheme=..." for that scheme, else the first entry without a scheme. Returns false when an entry is malformed
// (bad host, bad port, a proxy protocol other than http); otherwise *proxyUrl is "http://host:port" (port 80 when
// none is given), or the empty text when no entry applies and the request goes direct.
bool ProxyForScheme(const Text& proxyList, const Text& scheme, Text* proxyUrl);

}  // namespace tavrimo
