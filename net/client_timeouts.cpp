#include "net/client_timeouts.h"

#include <atomic>

namespace tavrimo {
namespace {

// Atomics rather than a lock: a worker reads them at the start of each request while nothing writes any more.
std::atomic<long long> sessionMs{ClientTimeouts{}.session.count()};
std::atomic<long long> requestObjectMs{ClientTimeouts{}.requestObject.count()};

long long OrDesigned(std::chrono::milliseconds value, std::chrono::milliseconds designed) {
  return value.count() >= 1 ? value.count() : designed.count();
}

}  // namespace

ClientTimeouts CurrentClientTimeouts() {
  ClientTimeouts timeouts;
  timeouts.session = std::chrono::milliseconds(sessionMs.load());
  timeouts.requestObject = std::chrono::milliseconds(requestObjectMs.load());
  return timeouts;
}

void SetClientTimeouts(const ClientTimeouts& timeouts) {
  const ClientTimeouts designed;
  sessionMs.store(OrDesigned(timeouts.session, designed.session));
  requestObjectMs.store(OrDesigned(timeouts.requestObject, designed.requestObject));
}

}  // namespace tavrimo
