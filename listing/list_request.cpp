// List request classification and next-page addresses.
#include "listing/list_request.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "util/text_utils.h"

namespace tavrimo {
namespace {

constexpr char kSignatureMarker[] = "_signature=";

// The query of address, without "?" and without a fragment.
Text QueryOf(const Text& address) {
  const std::size_t question = address.find('?');
  if (question == Text::npos) return Text();
  const std::size_t hash = address.find('#', question);
  return address.substr(question + 1, hash == Text::npos ? Text::npos : hash - question - 1);
}

Text ParameterName(const Text& item) { return item.substr(0, item.find('=')); }

}  // namespace

Text AddressPath(const Text& address) {
  std::size_t start = 0;
  const std::size_t scheme = address.find("://");
  const std::size_t end = address.find_first_of("?#");
  if (scheme != Text::npos && scheme < end) {
    start = address.find('/', scheme + 3);
    if (start == Text::npos || start > end) return "/";
  }
  return address.substr(start, end == Text::npos ? Text::npos : end - start);
}

bool MayBeFetchedAgain(const Text& address) { return address.find(kSignatureMarker) != Text::npos; }

bool IsListRequest(const Text& address) {
  if (MayBeFetchedAgain(address)) return true;
  const Text path = AddressPath(address);
  return std::any_of(std::begin(kListPaths), std::end(kListPaths), [&](const char* list) { return path == list; });
}

std::optional<Text> QueryValue(const Text& address, const Text& name) {
  for (const Text& item : SplitText(QueryOf(address), "&")) {
    if (ParameterName(item) != name) continue;
    const std::size_t equals = item.find('=');
    return equals == Text::npos ? Text() : item.substr(equals + 1);
  }
  return std::nullopt;
}

Text NextPageAddress(const Text& address, std::int64_t cursor) {
  const Text base = address.substr(0, address.find_first_of("?#"));
  const std::size_t hash = address.find('#');
  const Text cursorItem = "max_cursor=" + std::to_string(cursor);
  Text query;
  bool cursorSet = false;
  for (const Text& item : SplitText(QueryOf(address), "&")) {
    const Text name = ParameterName(item);
    if (item.empty() || std::any_of(std::begin(kSignatureParameters), std::end(kSignatureParameters),
                                    [&](const char* signature) { return name == signature; })) {
      continue;
    }
    const bool isCursor = name == "max_cursor";
    if (isCursor && cursorSet) continue;
    query += (query.empty() ? "" : "&") + (isCursor ? cursorItem : item);
    cursorSet = cursorSet || isCursor;
  }
  if (!cursorSet) query += (query.empty() ? "" : "&") + cursorItem;
  return base + "?" + query + (hash == Text::npos ? Text() : address.substr(hash));
}

}  // namespace tavrimo
