// Reading the cookies a response set.
#include "net/response_cookies.h"

#include "util/text_utils.h"

namespace tavrimo {

Text NormaliseSetCookieNames(const Text& headers) { return ReplaceAll(headers, "Set-Cookie", "Set-Cookie", kIgnoreCase); }

Text CookieItemOfLine(const Text& line) {
  if (line.find(';') != Text::npos) return TrimSpaces(TextBetween(line, "Set-Cookie:", ";"));
  return TrimSpaces(ReplaceAll(line, "Set-Cookie:", "", kIgnoreCase));
}

Text ReturnedCookies(const Text& headers) {
  Text cookies;
  for (const Text& line : SplitText(headers, "\r\n")) {
    if (line.find("Set-Cookie") == Text::npos) continue;
    cookies += CookieItemOfLine(line) + "; ";
  }
  if (cookies.size() >= 2) cookies.resize(cookies.size() - 2);
  return cookies;
}

}  // namespace tavrimo
