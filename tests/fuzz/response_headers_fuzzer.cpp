// Fuzzes the reading of response header text that both HTTP clients share: Set-Cookie names, cookie items of
// each line, and the merge with the cookies a request sent.
#include <cstddef>
#include <cstdint>

#include "net/response_cookies.h"
#include "net/text_utils.h"

using namespace tavrimo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Text headers(reinterpret_cast<const char*>(data), size);
  Text normalised = NormaliseSetCookieNames(headers);
  if (normalised.size() != headers.size()) __builtin_trap();
  Text cookies;
  for (const Text& line : SplitText(normalised, "\r\n")) {
    if (line.find("Set-Cookie") != Text::npos) cookies += CookieItemOfLine(line) + "; ";
  }
  Text sent = "a=1; b=2";
  MergeCookies(sent, cookies);
  TextBetween(normalised, "Location: ", "\r\n");
  return 0;
}
