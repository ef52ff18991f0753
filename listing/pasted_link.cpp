// Finding the web link in a pasted share text.
#include "listing/pasted_link.h"

#include <algorithm>
#include <string_view>

namespace tavrimo {
namespace {

// A byte that may stand in a URL: printable ASCII other than the characters RFC 3986 leaves out.
bool IsUrlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte <= 0x20 || byte >= 0x7F) return false;
  return std::string_view("\"<>\\^`{|}").find(c) == std::string_view::npos;
}

// Drops what a sentence puts after a link: closing punctuation, and a closing bracket the link did not open.
std::string_view DropTrailingPunctuation(std::string_view link) {
  for (;;) {
    if (link.empty()) return link;
    const char last = link.back();
    const bool punctuation = std::string_view(".,;:!?'*").find(last) != std::string_view::npos;
    const bool unmatched = (last == ')' && std::count(link.begin(), link.end(), '(') <
                                               std::count(link.begin(), link.end(), ')')) ||
                           (last == ']' && std::count(link.begin(), link.end(), '[') <
                                               std::count(link.begin(), link.end(), ']'));
    if (!punctuation && !unmatched) return link;
    link.remove_suffix(1);
  }
}

}  // namespace

Text FindWebLink(const Text& text) {
  const std::string_view all(text);
  for (std::size_t at = 0; at < all.size(); ++at) {
    if (WebSchemeLength(all.substr(at)) == 0) continue;
    std::size_t end = at;
    while (end < all.size() && IsUrlByte(all[end])) ++end;
    const std::string_view link = DropTrailingPunctuation(all.substr(at, end - at));
    if (IsWebAddress(Text(link))) return Text(link);
  }
  return Text();
}

bool IsShortLink(const Text& link) { return link.rfind("http://", 0) == 0; }

}  // namespace tavrimo
