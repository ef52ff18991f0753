// List request classification and next-page addresses.
#include "listing/list_request.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "util/web_address.h"

namespace tavrimo {
namespace {

constexpr char kSignatureMarker[] = "_signature=";

}  // namespace

Text AddressPath(const Text& address) {
  const std::optional<WebAddress> parsed = WebAddress::ParseReference(address);
  if (!parsed) return Text();
  return parsed->HasAuthority() && parsed->Path().empty() ? Text("/") : parsed->Path();
}

bool MayBeFetchedAgain(const Text& address) { return address.find(kSignatureMarker) != Text::npos; }

bool IsListRequest(const Text& address) {
  if (MayBeFetchedAgain(address)) return true;
  const Text path = AddressPath(address);
  return std::any_of(std::begin(kListPaths), std::end(kListPaths), [&](const char* list) { return path == list; });
}

std::optional<Text> QueryValue(const Text& address, const Text& name) {
  const std::optional<WebAddress> parsed = WebAddress::ParseReference(address);
  return parsed ? parsed->QueryValue(name) : std::nullopt;
}

Text NextPageAddress(const Text& address, std::int64_t cursor, const char* cursorName) {
  std::optional<WebAddress> next = WebAddress::ParseReference(address);
  if (!next) return Text();
  for (const char* signature : kSignatureParameters) next = next->WithoutQueryItem(signature);
  return next->WithQueryValue(cursorName, std::to_string(cursor)).ToText();
}

}  // namespace tavrimo
