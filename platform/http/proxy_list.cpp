// Reading a proxy text in the Windows form.
#include "platform/http/proxy_list.h"

#include <cctype>
#include <vector>

namespace tavrimo {
namespace {

bool IsSeparator(char c) { return c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::vector<Text> ProxyEntries(const Text& list) {
  std::vector<Text> entries;
  Text current;
  for (char c : list) {
    if (IsSeparator(c)) {
      // Runs of separators produce no empty entries: "a:1; b:2" gives "a:1" and "b:2".
      if (!current.empty()) entries.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) entries.push_back(current);
  return entries;
}

Text Lower(Text text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsHostChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_'; }

// "host[:port]" or "[v6]:port" into "http://host:port"; false when malformed.
bool ServerToUrl(const Text& server, Text* url) {
  Text host;
  Text port;
  if (!server.empty() && server[0] == '[') {
    std::size_t close = server.find(']');
    // A closing bracket at index 1 means "[]", an address with nothing in it.
    if (close == Text::npos || close < 2) return false;
    host = server.substr(0, close + 1);
    for (std::size_t i = 1; i < close; ++i) {
      char c = server[i];
      if (std::isxdigit(static_cast<unsigned char>(c)) == 0 && c != ':' && c != '.') return false;
    }
    Text rest = server.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      port = rest.substr(1);
    }
  } else {
    // Splitting at the first colon refuses an IPv6 address without brackets: "fe80::1" leaves ":1"
    // as the port, which fails the digit check.
    std::size_t colon = server.find(':');
    host = server.substr(0, colon);
    if (colon != Text::npos) port = server.substr(colon + 1);
    if (host.empty()) return false;
    for (char c : host) {
      if (!IsHostChar(c)) return false;
    }
  }
  if (port.empty()) {
    port = "80";
  } else {
    // Five digits at most keep stoi from overflowing and throwing; 99999 still converts and then
    // fails the range check.
    if (port.size() > 5) return false;
    for (char c : port) {
      if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    }
    int number = std::stoi(port);
    if (number < 1 || number > 65535) return false;
  }
  *url = "http://" + host + ":" + port;
  return true;
}

}  // namespace

bool ProxyForScheme(const Text& proxyList, const Text& scheme, Text* proxyUrl) {
  proxyUrl->clear();
  Text wanted = Lower(scheme);
  Text forScheme;
  Text forAll;
  for (const Text& entry : ProxyEntries(proxyList)) {
    Text entryScheme;
    Text server = entry;
    std::size_t equals = entry.find('=');
    if (equals != Text::npos) {
      entryScheme = Lower(entry.substr(0, equals));
      server = entry.substr(equals + 1);
    }
    std::size_t marker = server.find("://");
    if (marker != Text::npos) {
      if (Lower(server.substr(0, marker)) != "http") return false;
      server = server.substr(marker + 3);
    }
    Text url;
    if (!ServerToUrl(server, &url)) return false;
    if (!entryScheme.empty()) {
      // The first match wins; later entries for the same scheme are checked but not used.
      if (entryScheme == wanted && forScheme.empty()) forScheme = url;
    } else if (forAll.empty()) {
      forAll = url;
    }
  }
  *proxyUrl = forScheme.empty() ? forAll : forScheme;
  return true;
}

}  // namespace tavrimo
