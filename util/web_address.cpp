// Web addresses.
#include "util/web_address.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <vector>

namespace tavrimo {
namespace {

// Splits a web address into its parts, puts it together again and resolves references against it.
// ParseReference does the splitting and the rest builds on it: Parse also demands a web scheme and
// a host, and Resolve composes a new text from this address and the reference and parses that.
// Parts are stored as written and lowered only when scheme or host is asked for, so ToText returns
// the original spelling. The query editors work on a copy and leave the address they are called on
// unchanged.
constexpr std::array<std::string_view, 2> kWebSchemes = {"http://", "https://"};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

Text LowerText(std::string_view text) {
  Text lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
  return lower;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(),
                                                    [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

// A space, a control byte or DEL: never part of an address (a browser sends them encoded).
bool IsForbiddenByte(char c) {
  // Without the cast, bytes of UTF-8 sequences would be negative where char is signed and would
  // count as control bytes.
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F;
}

// The length of a scheme and its colon at the start of reference ("https:"), 0 when it has none.
std::size_t SchemeLength(std::string_view reference) {
  if (reference.empty() || !IsAlpha(reference[0])) return 0;
  for (std::size_t i = 1; i < reference.size(); ++i) {
    const char c = reference[i];
    if (c == ':') return i + 1;
    // Another character before the colon, such as "/", means there is no scheme, so the colon in
    // "a/b:c" belongs to the path.
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

// Removes "." and ".." segments of an absolute path ("/a/./b/../c" -> "/a/c"); a relative path stays as it is.
std::string RemoveDotSegments(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::string(path);
  std::vector<std::string_view> kept;
  std::size_t at = 1;
  // The bound includes size() so that a path ending in "/" yields a last empty segment and keeps
  // its slash: "/a/" gives "a" and "".
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(at, end - at);
    const bool last = end == path.size();
    if (segment == "..") {
      // At the root there is nothing to go up from, so a surplus ".." is dropped.
      if (!kept.empty()) kept.pop_back();
      // A final ".." names a directory, and the empty segment keeps its slash: "/a/b/.." becomes
      // "/a/".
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

// An item without "=" is all name, because substr then takes the whole text.
std::string_view ItemName(std::string_view item) { return item.substr(0, item.find('=')); }

// The items of a query split at "&", empty ones included.
std::vector<std::string_view> QueryItems(std::string_view query) {
  std::vector<std::string_view> items;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = query.find('&', at);
    // The pieces are views into query, whose text must outlive them. An empty query gives one
    // empty item, and "a&&b" gives three.
    items.push_back(query.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) return items;
    at = end + 1;
  }
}

void AppendItem(Text& query, std::string_view item) {
  if (!query.empty()) query += '&';
  query += item;
}

// The default port of the web schemes; nothing for another scheme.
std::optional<int> DefaultPort(std::string_view lowerScheme) {
  if (lowerScheme == "http") return 80;
  if (lowerScheme == "https") return 443;
  return std::nullopt;
}

}  // namespace

std::optional<WebAddress> WebAddress::ParseReference(std::string_view text) {
  // Resolve ends here too, so a resolved address has to meet the same length and byte rules as one
  // parsed directly.
  if (text.size() > kMaxLength || std::any_of(text.begin(), text.end(), IsForbiddenByte)) return std::nullopt;
  WebAddress address;
  std::string_view rest = text;
  if (const std::size_t schemeLength = SchemeLength(rest); schemeLength > 0) {
    address.scheme_ = Text(rest.substr(0, schemeLength - 1));
    rest.remove_prefix(schemeLength);
  }
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, end);
    rest.remove_prefix(end);
    address.hasAuthority_ = true;
    address.authority_ = Text(authority);
    // The last "@" ends the user information, so an earlier one is not taken for the start of the
    // host.
    const std::size_t at = authority.rfind('@');
    const std::string_view hostPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
    std::size_t hostEnd = 0;
    // A bracketed IPv6 host contains colons of its own, so the port is looked for only after "]":
    // "[::1]:80" gives host "[::1]" and port 80.
    if (!hostPort.empty() && hostPort.front() == '[') {
      hostEnd = hostPort.find(']');
      if (hostEnd == std::string_view::npos) return std::nullopt;
      ++hostEnd;
      if (hostEnd < hostPort.size() && hostPort[hostEnd] != ':') return std::nullopt;
    } else {
      hostEnd = std::min(hostPort.find(':'), hostPort.size());
    }
    address.host_ = Text(hostPort.substr(0, hostEnd));
    if (hostEnd < hostPort.size()) {
      const std::string_view digits = hostPort.substr(hostEnd + 1);
      // A colon with nothing after it is accepted and leaves the port unset.
      if (!digits.empty()) {
        int port = 0;
        const auto [digitsEnd, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // from_chars takes a leading minus and stops quietly at the first non-digit, hence the
        // tests of the first character and of the end reached. The length test also refuses
        // numbers padded with zeros beyond five digits.
        if (error != std::errc() || digitsEnd != digits.data() + digits.size() || !IsDigit(digits.front()) ||
            digits.size() > 5 || port > 65535) {
          return std::nullopt;
        }
        address.port_ = port;
      }
    }
  }
  // The path ends at the first "?" or "#" and the query at the first "#", so a "?" after the "#"
  // is part of the fragment.
  const std::size_t pathEnd = std::min(rest.find_first_of("?#"), rest.size());
  address.path_ = Text(rest.substr(0, pathEnd));
  rest.remove_prefix(pathEnd);
  if (!rest.empty() && rest.front() == '?') {
    const std::size_t queryEnd = std::min(rest.find('#'), rest.size());
    // A bare "?" stores an empty query, which differs from none: ToText writes the "?" back.
    address.query_ = Text(rest.substr(1, queryEnd - 1));
    rest.remove_prefix(queryEnd);
  }
  if (!rest.empty()) address.fragment_ = Text(rest.substr(1));  // what is left starts with "#"
  return address;
}

std::optional<WebAddress> WebAddress::Parse(std::string_view text) {
  // The test is made on the text as given, so an address with leading spaces is refused, not
  // trimmed.
  if (WebSchemeLength(text) == 0) return std::nullopt;
  std::optional<WebAddress> address = ParseReference(text);
  if (!address || address->host_.empty()) return std::nullopt;
  return address;
}

Text WebAddress::Scheme() const { return LowerText(scheme_); }

Text WebAddress::Host() const { return LowerText(host_); }

Text WebAddress::Origin() const {
  if (!hasAuthority_ || host_.empty() || scheme_.empty()) return Text();
  const Text scheme = Scheme();
  Text origin = scheme + "://" + Host();
  // With https, port 443 is left out and 8443 is written. A scheme without a known default
  // compares against nothing, so its port is written whenever it is set.
  if (port_ && port_ != DefaultPort(scheme)) origin += ":" + std::to_string(*port_);
  return origin;
}

std::optional<Text> WebAddress::QueryValue(std::string_view name) const {
  if (!query_) return std::nullopt;
  for (std::string_view item : QueryItems(*query_)) {
    // Names are compared byte for byte, without case folding or percent-decoding, and the first
    // match wins.
    if (ItemName(item) != name) continue;
    const std::size_t equals = item.find('=');
    // An item present without "=" gives an empty text, while a missing one gives nothing.
    return equals == std::string_view::npos ? Text() : Text(item.substr(equals + 1));
  }
  return std::nullopt;
}

WebAddress WebAddress::WithQueryValue(std::string_view name, std::string_view value) const {
  // Name and value go in as they are, so the caller must have percent-encoded characters such as
  // "&" beforehand.
  const Text setItem = Text(name) + "=" + Text(value);
  Text query;
  bool set = false;
  if (query_) {
    for (std::string_view item : QueryItems(*query_)) {
      if (item.empty()) continue;
      if (ItemName(item) != name) {
        AppendItem(query, item);
      } else if (!set) {
        // The new item takes the place of the first one with its name and later ones are dropped:
        // setting a to 9 in "a=1&b=2&a=3" gives "a=9&b=2".
        AppendItem(query, setItem);
        set = true;
      }
    }
  }
  if (!set) AppendItem(query, setItem);
  WebAddress changed = *this;
  changed.query_ = std::move(query);
  return changed;
}

WebAddress WebAddress::WithoutQueryItem(std::string_view name) const {
  if (!query_) return *this;
  Text query;
  for (std::string_view item : QueryItems(*query_)) {
    if (!item.empty() && ItemName(item) != name) AppendItem(query, item);
  }
  WebAddress changed = *this;
  changed.query_ = std::move(query);
  return changed;
}

std::optional<WebAddress> WebAddress::Resolve(std::string_view reference) const {
  const std::string_view ref = Trimmed(reference);
  // A reference with its own scheme takes nothing from this address, and without a scheme here
  // there is no base to complete it with.
  if (SchemeLength(ref) > 0 || scheme_.empty()) return ParseReference(ref);
  if (ref.substr(0, 2) == "//") return ParseReference(scheme_ + ":" + Text(ref));
  // Uses the authority as written, so user information and port carry over along with the host.
  const Text prefix = scheme_ + ":" + (hasAuthority_ ? "//" + authority_ : Text());
  // An empty reference and a fragment keep this path but not its query: what the program resolves is a Location,
  // where a query of its own is always written out.
  if (ref.empty() || ref.front() == '#') return ParseReference(prefix + path_ + Text(ref));
  if (ref.front() == '?') return ParseReference(prefix + (path_.empty() ? Text("/") : path_) + Text(ref));
  // The path part of the reference, and what follows it (its query and fragment).
  const std::size_t refPathEnd = std::min(ref.find_first_of("?#"), ref.size());
  Text merged;
  if (ref.front() == '/') {
    merged = Text(ref.substr(0, refPathEnd));
  } else {
    // A relative path replaces what follows the last slash: "c?x=1" against "/a/b" gives
    // "/a/c?x=1".
    const std::size_t slash = path_.rfind('/');
    merged = (slash == Text::npos ? Text("/") : path_.substr(0, slash + 1)) + Text(ref.substr(0, refPathEnd));
  }
  // Only the path has its dot segments removed; dots in the query or fragment are data and stay.
  return ParseReference(prefix + RemoveDotSegments(merged) + Text(ref.substr(refPathEnd)));
}

Text WebAddress::ToText() const {
  Text text;
  if (!scheme_.empty()) text += scheme_ + ":";
  if (hasAuthority_) text += "//" + authority_;
  text += path_;
  if (query_) text += "?" + *query_;
  if (fragment_) text += "#" + *fragment_;
  return text;
}

std::size_t WebSchemeLength(std::string_view text) {
  for (std::string_view scheme : kWebSchemes) {
    if (StartsWithNoCase(text, scheme)) return scheme.size();
  }
  return 0;
}

bool IsWebAddress(std::string_view address) { return WebAddress::Parse(address).has_value(); }

Text OriginOfAddress(std::string_view address) {
  const std::optional<WebAddress> parsed = WebAddress::Parse(address);
  return parsed ? parsed->Origin() : Text();
}

Text ResolveReference(const Text& base, const Text& reference) {
  std::optional<WebAddress> resolved;
  if (const std::optional<WebAddress> parsedBase = WebAddress::ParseReference(base)) {
    resolved = parsedBase->Resolve(reference);
  }
  // When the base or the combined address cannot be parsed, the caller gets the reference itself,
  // trimmed, not an empty text.
  return resolved ? resolved->ToText() : Text(Trimmed(reference));
}

}  // namespace tavrimo
