// The origin of a page's address.
#include "platform/browser/page_origin.h"

#include <algorithm>
#include <cctype>

namespace tavrimo {

Text OriginOf(const Text& address) {
  const std::size_t schemeEnd = address.find("://");
  if (schemeEnd == Text::npos) return Text();
  Text scheme = address.substr(0, schemeEnd);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http" && scheme != "https") return Text();
  const std::size_t hostStart = schemeEnd + 3;
  const std::size_t authorityEnd = std::min(address.find_first_of("/?#", hostStart), address.size());
  Text authority = address.substr(hostStart, authorityEnd - hostStart);
  if (const std::size_t at = authority.rfind('@'); at != Text::npos) authority.erase(0, at + 1);
  if (authority.empty() || authority.front() == ':') return Text();
  if (authority.find_first_of(" \t\r\n\\") != Text::npos) return Text();
  std::transform(authority.begin(), authority.end(), authority.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return scheme + "://" + authority;
}

}  // namespace tavrimo
