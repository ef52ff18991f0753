// Header, cookie and text utilities.
#include "util/text_utils.h"

#include <algorithm>

namespace tavrimo {
namespace {

// Works on byte strings with 1-based positions, so that 0 can mean "not found". FindText is the
// one search: ReplaceAll, TextBetween and TextBefore build on it and turn its positions back into
// 0-based offsets for the string calls. MergeCookies joins two cookie texts by splitting,
// trimming, comparing names and dropping repeats through the smaller helpers. The functions share
// no state; MergeCookies alone writes to its arguments.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The caller must make sure that needle fits at the 0-based offset at, since haystack is indexed
// without a check; the loop bound in FindText does this.
bool EqualAt(const Text& haystack, std::size_t at, const Text& needle, bool ignoreCase) {
  for (std::size_t i = 0; i < needle.size(); ++i) {
    char a = haystack[at + i];
    char b = needle[i];
    if (ignoreCase ? FoldAscii(a) != FoldAscii(b) : a != b) return false;
  }
  return true;
}

bool EndsWith(const Text& text, const Text& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

Text TrimSpaces(const Text& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == Text::npos) return Text();
  std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::vector<Text> SplitText(const Text& text, const Text& separator) {
  std::vector<Text> pieces;
  if (text.empty()) return pieces;
  if (separator.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  // Empty pieces are kept: "a;;b;" split at ";" gives "a", "", "b" and "". After a separator at
  // the very end, from equals the size, which substr still accepts.
  std::size_t from = 0;
  for (;;) {
    std::size_t at = text.find(separator, from);
    if (at == Text::npos) {
      pieces.push_back(text.substr(from));
      return pieces;
    }
    pieces.push_back(text.substr(from, at - from));
    from = at + separator.size();
  }
}

std::size_t FindText(const Text& haystack, const Text& needle, std::size_t start, bool ignoreCase) {
  if (start < 1) start = 1;
  // An empty needle counts as missing, so callers with an empty delimiter get their "not found"
  // result. The size test comes first to spare the scan.
  if (needle.empty() || needle.size() > haystack.size()) return 0;
  for (std::size_t at = start - 1; at + needle.size() <= haystack.size(); ++at) {
    if (EqualAt(haystack, at, needle, ignoreCase)) return at + 1;
  }
  return 0;
}

Text CutAtUtf8Boundary(const Text& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[cut] is the first byte left out. While it is a continuation byte, the cut would split a
  // character, so it moves back to the lead byte: a two-byte character cut at limit 1 gives the
  // empty text.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

Text ReplaceAll(const Text& text, const Text& find, const Text& replacement, bool ignoreCase) {
  if (find.empty()) return text;
  Text out;
  std::size_t from = 1;  // 1-based, as FindText counts
  for (;;) {
    const std::size_t at = FindText(text, find, from, ignoreCase);
    if (at == 0) break;
    // With "a-b" and find "-", from is 1 and at is 2, so one byte from offset 0 is copied. The
    // search then goes on at 3, behind the match in the source, so inserted replacements are never
    // searched again.
    out.append(text, from - 1, at - from);
    out += replacement;
    from = at + find.size();
  }
  if (from - 1 < text.size()) out.append(text, from - 1, Text::npos);
  return out;
}

Text HeaderLineName(const Text& line) {
  std::size_t colon = line.find(':');
  return colon == Text::npos ? Text() : TrimSpaces(line.substr(0, colon));
}

Text HeaderLineValue(const Text& line) {
  std::size_t colon = line.find(':');
  return colon == Text::npos ? Text() : TrimSpaces(line.substr(colon + 1));
}

// The delimiters are taken by value because the quote marker is replaced in them before the
// search; text itself is searched unchanged.
Text TextBetween(const Text& text, Text left, Text right, std::optional<int> start, std::optional<bool> ignoreCase) {
  left = ReplaceAll(left, kQuoteMarker, "\"");
  right = ReplaceAll(right, kQuoteMarker, "\"");
  bool fold = ignoreCase.value_or(false);
  // The clamp must come before the cast: a negative start would otherwise become a huge unsigned
  // position and nothing would be found.
  std::size_t from = static_cast<std::size_t>(std::max(1, start.value_or(1)));
  std::size_t p = FindText(text, left, from, fold);
  if (p == 0) return Text();
  // Now p is the position of the first byte after left. For "a[b]c" it goes from 2 to 3, q is 4,
  // and one byte from offset 2 is returned.
  p += left.size();
  std::size_t q = FindText(text, right, p, fold);
  if (q == 0) return Text();
  return text.substr(p - 1, q - p);
}

// start only moves where the search begins; the result still runs from the first byte of text.
Text TextBefore(const Text& text, const Text& delimiter, std::optional<int> start, std::optional<bool> ignoreCase) {
  std::size_t from = static_cast<std::size_t>(std::max(1, start.value_or(1)));
  std::size_t p = FindText(text, delimiter, from, ignoreCase.value_or(false));
  return p == 0 ? Text() : text.substr(0, p - 1);
}

Text CookieName(const Text& item) {
  std::size_t eq = item.find('=');
  return TrimSpaces(eq == Text::npos ? item : item.substr(0, eq));
}

bool CookieListHasName(const std::vector<Text>& items, const Text& name) {
  return std::any_of(items.begin(), items.end(), [&](const Text& item) { return CookieName(item) == name; });
}

int TextListIndexOf(const std::vector<Text>& items, const Text& value) {
  auto it = std::find(items.begin(), items.end(), value);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin()) + 1;
}

Text JoinDistinct(const Text& text, const Text& separator) {
  std::vector<Text> kept;
  for (const Text& piece : SplitText(text, separator)) {
    if (TextListIndexOf(kept, piece) == -1) kept.push_back(piece);
  }
  Text out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) out += separator;
    out += kept[i];
  }
  return out;
}

Text MergeCookies(Text& oldCookies, Text& newCookies) {
  oldCookies = TrimSpaces(oldCookies);
  newCookies = TrimSpaces(newCookies);
  std::vector<Text> merged;
  // New cookies go in first, so an old one with the same name is turned away below. Names are
  // compared with case.
  for (const Text& item : SplitText(newCookies, ";")) merged.push_back(TrimSpaces(item));
  for (const Text& raw : SplitText(oldCookies, ";")) {
    Text item = TrimSpaces(raw);
    if (!CookieListHasName(merged, CookieName(item))) merged.push_back(item);
  }
  Text joined;
  bool first = true;
  for (const Text& item : merged) {
    // Deleted cookies are dropped only after the merge, because until then they must block their
    // old values: old "a=1; b=2" with new "a=deleted" leaves "b=2".
    if (EndsWith(item, "=deleted")) continue;
    if (!first) joined += "; ";
    joined += item;
    first = false;
  }
  oldCookies = JoinDistinct(joined, "; ");
  return oldCookies;
}

Text Base64Encode(const ByteSet& data) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Text out;
  // Each started group of three bytes gives four characters: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    // Three bytes form one 24-bit number, read out as four 6-bit indexes from the top: "Man" gives
    // "TWFu".
    unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = data.size() - i;
  // One leftover byte fills two characters, its missing low bits being zero, and two leftover
  // bytes fill three; "=" pads the group to four: "M" gives "TQ==", "Ma" gives "TWE=".
  if (rest == 1) {
    unsigned v = data[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    unsigned v = (data[i] << 16) | (data[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

Text Base64Encode(const Text& data) { return Base64Encode(BytesFromText(data)); }

}  // namespace tavrimo
