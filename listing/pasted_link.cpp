// Finding the web link in a pasted share text.
#include "listing/pasted_link.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "listing/list_request.h"
#include "util/text_utils.h"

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

// A post's or a mix's id: digits only, as the service numbers them.
bool IsNumberId(const Text& id) {
  return !id.empty() && id.size() <= 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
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

ListSource SourceOfAddress(const Text& address) {
  if (const std::optional<Text> modal = QueryValue(address, "modal_id"); modal && IsNumberId(*modal)) {
    return {SourceKind::kPost, *modal};
  }
  // The path's segments, a trailing "/" left out: "/share/video/7/" is {"share", "video", "7"}.
  std::vector<Text> segments = SplitText(AddressPath(address), "/");
  std::erase(segments, Text());
  const auto is = [&](std::initializer_list<const char*> prefix) {
    if (segments.size() != prefix.size() + 1) return false;
    return std::equal(prefix.begin(), prefix.end(), segments.begin(),
                      [](const char* a, const Text& b) { return b == a; });
  };
  const Text last = segments.empty() ? Text() : segments.back();
  if ((is({"video"}) || is({"note"}) || is({"share", "video"})) && IsNumberId(last)) return {SourceKind::kPost, last};
  if (is({"collection"}) && IsNumberId(last)) return {SourceKind::kMix, last};
  if ((is({"user"}) || is({"share", "user"})) && last != "self") return {SourceKind::kHomepage, last};
  return {SourceKind::kHomepage, Text()};
}

PastedSource ReadPastedSource(const Text& text) {
  PastedSource pasted;
  pasted.link = FindWebLink(text);
  if (pasted.link.empty()) return pasted;
  pasted.source = SourceOfAddress(pasted.link);
  const bool named = pasted.source.kind == SourceKind::kPost || pasted.source.kind == SourceKind::kMix;
  if (!named && IsShortLink(pasted.link)) {
    pasted.kind = PastedSource::Kind::kShortLink;
    pasted.source = ListSource{};
    return pasted;
  }
  pasted.kind = PastedSource::Kind::kSource;
  return pasted;
}

}  // namespace tavrimo
