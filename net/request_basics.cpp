// Request method names and time-outs for the HTTP clients.
#include "net/request_basics.h"

#include <climits>

namespace tavrimo {
namespace {

constexpr const char* kMethodTexts[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};

}  // namespace

Text HttpMethodText(int method) { return kMethodTexts[(method < kGet || method > kConnect) ? kGet : method]; }

int TimeoutMsFromSeconds(int seconds, int defaultMs) {
  if (seconds < 1) return defaultMs;
  return seconds > INT_MAX / 1000 ? INT_MAX / 1000 * 1000 : seconds * 1000;
}

}  // namespace tavrimo
