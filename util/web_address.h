// Web addresses: one value type that splits an address into its parts, answers what the program asks of one (its
// origin, a query value, the address with a value changed) and reads a reference (a Location) against it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "util/types.h"

namespace tavrimo {

// An address split as written: no part is decoded, re-encoded or re-cased, so ToText() gives back the parsed text.
// Made by Parse (an absolute http(s) address with a host) or ParseReference (any reference, relative ones too).
class WebAddress {
 public:
  // Longer texts are refused: no address the service or the page uses comes near it.
  static constexpr std::size_t kMaxLength = 64 * 1024;

  // An absolute "http://" or "https://" address (scheme in any letter case) with a non-empty host; nothing for any
  // other scheme, a bad port (not digits, above 65535), an unclosed IPv6 bracket, a space or control byte anywhere,
  // or a text longer than kMaxLength.
  static std::optional<WebAddress> Parse(std::string_view text);

  // Any reference as RFC 3986 splits it: "https://h/p", "//h/p", "/p?q", "p#f", "". The scheme and authority are
  // empty when it has none. Refuses what Parse refuses besides the scheme and the host.
  static std::optional<WebAddress> ParseReference(std::string_view text);

  // The scheme in lower case ("https"), "" for a relative reference.
  Text Scheme() const;
  // The host in lower case; an IPv6 address keeps its brackets ("[::1]"). User name and password are not part of it.
  Text Host() const;
  // The port written in the address, nothing when none is written (the scheme's default applies).
  std::optional<int> Port() const { return port_; }
  // The path as written: "" when an absolute address has none ("https://h?q").
  const Text& Path() const { return path_; }
  // The query without "?", and the fragment without "#"; nothing when the address has no "?" / "#" at all.
  const std::optional<Text>& Query() const { return query_; }
  const std::optional<Text>& Fragment() const { return fragment_; }
  bool HasAuthority() const { return hasAuthority_; }

  // "scheme://host[:port]" in lower case, without user name and password, and without the port when it is the
  // scheme's default; "" for a reference without a host.
  Text Origin() const;

  // The raw (still encoded) value of the first query item named name ("" for "name" or "name="); nothing when the
  // query has no such item.
  std::optional<Text> QueryValue(std::string_view name) const;

  // This address with the first item named name set to value (raw: the caller encodes it) in its place and the
  // later ones dropped, or the item appended when there is none. Empty items ("a=1&&b") are dropped on the way.
  WebAddress WithQueryValue(std::string_view name, std::string_view value) const;

  // This address without any query item named name; the other items keep their order and text, empty ones are
  // dropped.
  WebAddress WithoutQueryItem(std::string_view name) const;

  // The address reference names when read on this one: an absolute reference as it stands, a scheme-relative one
  // ("//host/x") with this scheme, a path ("/x"), a query ("?q") or a relative path ("x", "../x") in this address's
  // place, dot segments removed. Spaces and control bytes around reference are trimmed first. Nothing when the
  // result is not a reference Parse/ParseReference accepts.
  std::optional<WebAddress> Resolve(std::string_view reference) const;

  // The address as text: its parts as they were written (or as they were set).
  Text ToText() const;

  bool operator==(const WebAddress&) const = default;

 private:
  WebAddress() = default;

  Text scheme_;     // as written, without ":"
  bool hasAuthority_ = false;
  Text authority_;  // as written, user name and password included
  Text host_;       // as written
  std::optional<int> port_;
  Text path_;
  std::optional<Text> query_;
  std::optional<Text> fragment_;
};

// The length of the web scheme text starts with ("http://" or "https://", in any letter case); 0 for neither.
std::size_t WebSchemeLength(std::string_view text);

// True when WebAddress::Parse accepts address: an http(s) address with a host.
bool IsWebAddress(std::string_view address);

// WebAddress::Origin() of address; "" when address is not an http(s) address with a host.
Text OriginOfAddress(std::string_view address);

// base.Resolve(reference) as text. When base is not a reference at all, or the result is refused, reference as it
// stands (trimmed), so that the caller's own check of the result decides.
Text ResolveReference(const Text& base, const Text& reference);

}  // namespace tavrimo
