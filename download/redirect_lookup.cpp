// Lookup of a play address.
#include "download/redirect_lookup.h"

#include <algorithm>

#include "net/fetch.h"
#include "platform/http/response_sink.h"
#include "util/web_address.h"

namespace tavrimo {

Text MediaRequestHeaders(const Text& pageAddress, const Text& userAgent) {
  // The page's origin, as a browser sends it: never a user name or password, which the address may hold.
  const Text origin = OriginOfAddress(pageAddress);
  Text headers = origin.empty() ? Text() : "Referer: " + origin + "/";
  if (!userAgent.empty() && userAgent.find_first_of("\r\n") == Text::npos) {
    headers += (headers.empty() ? "" : "\r\n") + Text("User-Agent: ") + userAgent;
  }
  return headers;
}

Text LookUpVideoAddress(const Text& address, const Text& headers, const std::atomic<bool>* cancel, int* status) {
  HeadersOnlySink headersOnly;
  FetchRequest request;
  request.address = address;
  request.headers = headers;
  request.followRedirects = false;
  request.sink = &headersOnly;
  request.cancel = cancel;
  const FetchedBody answer = Fetch(request);
  if (status != nullptr) *status = answer.status;
  // A Location may be relative to the address asked ("/media/x"); the player and the download need it whole.
  if (answer.location && !answer.location->empty()) return ResolveReference(address, *answer.location);
  return answer.status >= 200 && answer.status <= 299 ? address : Text();
}

Text VideoAddressOf(const PostMedia& media, const Text& rowAddress, const Text& candidate, const Text& headers,
                    const std::atomic<bool>* cancel, int* status) {
  if (status != nullptr) *status = 0;
  const bool playAddress = candidate == rowAddress || std::find(media.playAddresses.begin(), media.playAddresses.end(),
                                                                candidate) != media.playAddresses.end();
  return playAddress ? LookUpVideoAddress(candidate, headers, cancel, status) : candidate;
}

}  // namespace tavrimo
