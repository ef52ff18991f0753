// How long each HTTP client waits on a silent server, per phase, when its caller names no time of its own. The
// program always runs with the designed values; a test that would otherwise sit through one of them may set
// shorter ones for its whole process, before any request starts.
#pragma once

#include <chrono>

namespace tavrimo {

struct ClientTimeouts {
  std::chrono::milliseconds session{30000};        // the session client (the program's list request)
  std::chrono::milliseconds requestObject{15000};  // the request-object client (redirect lookups, media bodies)
};

// The values the clients read now; the designed defaults unless SetClientTimeouts changed them. Any thread.
ClientTimeouts CurrentClientTimeouts();

// For tests only: the values every later request reads. Values below 1 ms keep the designed one.
void SetClientTimeouts(const ClientTimeouts& timeouts);

}  // namespace tavrimo
