// One-time libcurl start and the test-only trust setting.
#include "platform/http/http_platform.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace tavrimo {
namespace {

// Starts libcurl at most once per process and accepts it only when its protocol list names both
// http and https; the verdict is kept for later callers. Independently of that, one certificate
// path is held under a mutex and handed out by copy.
bool StartCurl() {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info == nullptr || info->protocols == nullptr) return false;
  bool http = false;
  bool https = false;
  for (const char* const* protocol = info->protocols; *protocol != nullptr; ++protocol) {
    if (std::strcmp(*protocol, "http") == 0) http = true;
    if (std::strcmp(*protocol, "https") == 0) https = true;
  }
  return http && https;
}

std::mutex g_caMutex;
Text g_testCaPath;

}  // namespace

bool HttpPlatformUsable() {
  static std::once_flag once;
  static bool usable = false;
  // Concurrent first callers wait here until StartCurl returns, so none reads usable too early. A
  // failed start is remembered too, not retried.
  std::call_once(once, [] { usable = StartCurl(); });
  return usable;
}

void SetTestCertificateAuthority(const Text& pemPath) {
  std::lock_guard<std::mutex> lock(g_caMutex);
  g_testCaPath = pemPath;
}

Text TestCertificateAuthority() {
  std::lock_guard<std::mutex> lock(g_caMutex);
  return g_testCaPath;
}

}  // namespace tavrimo
