// Fuzzes the reading of response header text by both HTTP clients: Set-Cookie names and items, the merge with the
// cookies a request sent, the session client's status text and redirect target, and the "Location: " cut the
// download and preview take from the request object's headers.
#include <cstddef>
#include <cstdint>

#include "net/response_cookies.h"
#include "net/session_response.h"
#include "util/text_utils.h"

using namespace tavrimo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Text headers(reinterpret_cast<const char*>(data), size);
  Text normalised = NormaliseSetCookieNames(headers);
  if (normalised.size() != headers.size()) __builtin_trap();
  Text cookies = ReturnedCookies(normalised);
  Text sent = "a=1; b=2";
  MergeCookies(sent, cookies);
  SessionStatusText(normalised);
  RedirectLocationOf(normalised);
  TextBetween(normalised, "Location: ", "\r\n");
  return 0;
}
