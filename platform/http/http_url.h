// Splitting and rebuilding the absolute "http" and "https" URLs the layer fetches.
#pragma once

#include "util/types.h"

namespace tavrimo {

struct HttpUrlParts {
  Text scheme;   // "http" or "https", lower case
  Text host;     // an IPv6 address keeps its brackets
  int port = 0;  // the scheme's default port when the URL names none
  bool secure = false;
  Text objectName;  // path ("/" when empty) followed by "?" and the query when there is one
};

// Splits an absolute URL. Returns false for a URL libcurl cannot parse, one without a host, and every scheme
// other than "http" and "https" (so "file:" and "ftp:" are never fetched). User name, password and fragment are
// dropped: they are never sent.
bool SplitHttpUrl(const Text& url, HttpUrlParts* parts);

// "scheme://host:port" followed by the object name.
Text JoinHttpUrl(const HttpUrlParts& parts);

}  // namespace tavrimo
