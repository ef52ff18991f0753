// Reading the cookies a response set.
#include "net/response_cookies.h"

#include "util/text_utils.h"

namespace tavrimo {
namespace {

// Every occurrence of find (letter case ignored) replaced by replacement, left to right.
Text ReplaceAllNoCase(const Text& text, const Text& find, const Text& replacement) {
  Text out;
  std::size_t from = 1;
  for (;;) {
    std::size_t at = FindText(text, find, from, true);
    if (at == 0) break;
    out.append(text, from - 1, at - from);
    out += replacement;
    from = at + find.size();
  }
  if (from - 1 < text.size()) out.append(text, from - 1, Text::npos);
  return out;
}

}  // namespace

Text NormaliseSetCookieNames(const Text& headers) { return ReplaceAllNoCase(headers, "Set-Cookie", "Set-Cookie"); }

Text CookieItemOfLine(const Text& line) {
  if (line.find(';') != Text::npos) return TrimSpaces(TextBetween(line, "Set-Cookie:", ";"));
  return TrimSpaces(ReplaceAllNoCase(line, "Set-Cookie:", ""));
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
