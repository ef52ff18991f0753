// Process-wide state of the HTTP layer: the one-time libcurl start and the test-only trust setting.
#pragma once

#include "util/types.h"

namespace tavrimo {

// Starts libcurl once per process (thread-safe) and tells whether it can fetch "http" and "https".
bool HttpPlatformUsable();

// Makes the layer trust only the certificate authority in the PEM file at pemPath (instead of the system's
// authorities) for every later request; an empty path restores the system's authorities. For tests only.
void SetTestCertificateAuthority(const Text& pemPath);

// The path set by SetTestCertificateAuthority, or the empty text.
Text TestCertificateAuthority();

}  // namespace tavrimo
