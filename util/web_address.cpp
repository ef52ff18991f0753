// Web addresses.
#include "util/web_address.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

namespace tavrimo {
namespace {

// Tells http and https addresses by their prefix and resolves references against a base address by
// cutting both into parts with string views. ResolveReference handles the forms of a reference
// from the most complete to the least, each returning early, and only paths reach the merge and
// RemoveDotSegments. No address is checked for validity beyond the tests needed to cut it.
constexpr std::array<std::string_view, 2> kWebSchemes = {"http://", "https://"};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // The length test must come first, as std::equal reads as many characters of text as prefix has.
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// The length of a scheme and its colon at the start of reference ("https:"), 0 when it has none.
std::size_t SchemeLength(std::string_view reference) {
  if (reference.empty() || !std::isalpha(static_cast<unsigned char>(reference[0]))) return 0;
  for (std::size_t i = 1; i < reference.size(); ++i) {
    const char c = reference[i];
    if (c == ':') return i + 1;
    // The first character that cannot belong to a scheme ends the search, so the colon in "a/b:c"
    // is part of a path.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

// Removes "." and ".." segments of an absolute path ("/a/./b/../c" -> "/a/c").
std::string RemoveDotSegments(std::string_view path) {
  std::vector<std::string_view> kept;
  // Starts behind the leading slash, which path must have. The bound includes path.size() so that
  // a trailing slash yields a last empty segment and "/a/" keeps its slash.
  std::size_t at = 1;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(at, end - at);
    const bool last = end == path.size();
    if (segment == "..") {
      // A ".." with nothing left to remove is ignored, so a path cannot climb above the root.
      if (!kept.empty()) kept.pop_back();
      // A final dot segment names a directory; the empty segment keeps the slash at the end:
      // "/a/b/.." gives "/a/".
      if (last) kept.push_back("");
    } else if (segment == ".") {
      if (last) kept.push_back("");
    } else {
      kept.push_back(segment);
    }
    at = end + 1;
  }
  std::string out;
  for (std::string_view segment : kept) out.append("/").append(segment);
  return out.empty() ? "/" : out;
}

}  // namespace

std::size_t WebSchemeLength(std::string_view text) {
  for (std::string_view scheme : kWebSchemes) {
    if (StartsWithNoCase(text, scheme)) return scheme.size();
  }
  return 0;
}

bool IsWebAddress(const Text& address) {
  const std::size_t schemeLength = WebSchemeLength(address);
  if (schemeLength == 0) return false;
  const std::string_view rest = std::string_view(address).substr(schemeLength);
  return !rest.empty() && std::string_view("/?#").find(rest.front()) == std::string_view::npos;
}

Text ResolveReference(const Text& base, const Text& reference) {
  std::string_view ref(reference);
  while (!ref.empty() && static_cast<unsigned char>(ref.front()) <= 0x20) ref.remove_prefix(1);
  while (!ref.empty() && static_cast<unsigned char>(ref.back()) <= 0x20) ref.remove_suffix(1);
  if (SchemeLength(ref) > 0) return Text(ref);
  const std::size_t schemeEnd = SchemeLength(base);
  // Without a scheme in base there is nothing to resolve against, and the trimmed reference is
  // returned.
  if (schemeEnd == 0) return Text(ref);
  const std::string_view all(base);
  // Must be tested before the single slash below, which would take the host for a path.
  if (ref.substr(0, 2) == "//") return Text(all.substr(0, schemeEnd)) + Text(ref);
  // base = scheme://authority path?query#fragment
  const std::size_t authorityStart = all.substr(schemeEnd, 2) == "//" ? schemeEnd + 2 : schemeEnd;
  std::size_t pathStart = all.find_first_of("/?#", authorityStart);
  if (pathStart == std::string_view::npos) pathStart = all.size();
  const std::string_view origin = all.substr(0, pathStart);
  std::size_t pathEnd = all.find_first_of("?#", pathStart);
  if (pathEnd == std::string_view::npos) pathEnd = all.size();
  const std::string_view path = all.substr(pathStart, pathEnd - pathStart);
  // An empty reference means base itself without its fragment; the query stays.
  if (ref.empty()) return Text(all.substr(0, pathEnd));
  if (ref.front() == '#') return Text(all.substr(0, pathEnd)) + Text(ref);
  if (ref.front() == '?') return Text(origin) + Text(path.empty() ? "/" : path) + Text(ref);
  // The path part of the reference, and what follows it (its query and fragment).
  std::size_t refPathEnd = ref.find_first_of("?#");
  // Query and fragment are set aside first, so that dots and slashes in them are left alone.
  if (refPathEnd == std::string_view::npos) refPathEnd = ref.size();
  std::string merged;
  if (ref.front() == '/') {
    merged = std::string(ref.substr(0, refPathEnd));
  } else {
    const std::size_t slash = path.rfind('/');
    merged = (slash == std::string_view::npos ? std::string("/") : std::string(path.substr(0, slash + 1))) +
             std::string(ref.substr(0, refPathEnd));
  }
  return Text(origin) + RemoveDotSegments(merged) + Text(ref.substr(refPathEnd));
}

}  // namespace tavrimo
