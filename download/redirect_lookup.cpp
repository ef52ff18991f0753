// Redirect lookup of a play address.
#include "download/redirect_lookup.h"

#include "net/request_object_fetch.h"
#include "net/session_response.h"

namespace tavrimo {

Text LookUpLocation(const Text& address) {
  Text headers;
  RequestObjectFetchOptions options;
  options.responseHeaders = &headers;
  options.noRedirect = true;
  RequestObjectFetch(address, options);
  return RedirectLocationOf(headers).value_or(Text());
}

}  // namespace tavrimo
