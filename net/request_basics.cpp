// Request method names and time-outs for the HTTP clients.
#include "net/request_basics.h"

#include <climits>
#include <cstddef>
#include <iterator>

namespace tavrimo {
namespace {

constexpr const char* kMethodTexts[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};

}  // namespace

Text HttpMethodText(HttpMethod method) {
  auto index = static_cast<std::size_t>(method);
  return kMethodTexts[index < std::size(kMethodTexts) ? index : 0];
}

int TimeoutMsFromSeconds(int seconds, int defaultMs) {
  if (seconds < 1) return defaultMs;
  return seconds > INT_MAX / 1000 ? INT_MAX / 1000 * 1000 : seconds * 1000;
}

}  // namespace tavrimo
