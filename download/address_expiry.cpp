// Reading the end of a media address.
#include "download/address_expiry.h"

#include <charconv>

#include "util/web_address.h"

namespace tavrimo {

std::optional<std::int64_t> AddressEnd(const Text& address, std::int64_t postEnd) {
  if (const std::optional<WebAddress> parsed = WebAddress::Parse(address)) {
    if (const std::optional<Text> value = parsed->QueryValue("x-expires"); value && !value->empty()) {
      std::int64_t seconds = 0;
      const char* first = value->data();
      const char* last = first + value->size();
      const auto [end, error] = std::from_chars(first, last, seconds);
      // A value that is not whole seconds tells nothing: the post's end, if any, stands.
      if (error == std::errc() && end == last && seconds > 0) return seconds;
    }
  }
  if (postEnd > 0) return postEnd;
  return std::nullopt;
}

bool AddressEnded(std::optional<std::int64_t> end, std::int64_t now, std::chrono::seconds margin) {
  if (!end) return false;
  // Compared without adding to now: an end near the type's limit cannot overflow.
  return *end - now <= margin.count();
}

std::int64_t UnixSecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace tavrimo
