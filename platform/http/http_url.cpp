// Splitting and rebuilding URLs with libcurl's URL parser.
#include "platform/http/http_url.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

namespace tavrimo {
namespace {

// Parses a URL through a libcurl handle that a unique_ptr with this deleter frees on every return
// path. SplitHttpUrl copies the parts out through GetPart into a local result and assigns the
// caller's struct only after the last check, so a refused URL leaves it untouched. JoinHttpUrl
// puts the fields together again and writes the port even when it is the scheme's default.
struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// One part of the parsed URL; false when the part is missing.
bool GetPart(CURLU* handle, CURLUPart part, unsigned flags, Text* out) {
  char* value = nullptr;
  if (curl_url_get(handle, part, &value, flags) != CURLUE_OK || value == nullptr) return false;
  *out = value;
  curl_free(value);
  return true;
}

Text Lower(Text text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool SplitHttpUrl(const Text& url, HttpUrlParts* parts) {
  // c_str() would end at an embedded NUL, so libcurl would parse a shorter URL than the caller
  // passed.
  if (url.empty() || url.find('\0') != Text::npos) return false;
  std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
  if (!handle) return false;
  if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  HttpUrlParts result;
  if (!GetPart(handle.get(), CURLUPART_SCHEME, 0, &result.scheme)) return false;
  result.scheme = Lower(result.scheme);
  if (result.scheme != "http" && result.scheme != "https") return false;
  result.secure = result.scheme == "https";
  if (!GetPart(handle.get(), CURLUPART_HOST, 0, &result.host) || result.host.empty()) return false;
  Text port;
  if (!GetPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, &port)) return false;
  result.port = std::atoi(port.c_str());
  if (result.port < 1 || result.port > 65535) return false;
  Text path;
  if (!GetPart(handle.get(), CURLUPART_PATH, 0, &path) || path.empty()) path = "/";
  Text query;
  result.objectName = path;
  if (GetPart(handle.get(), CURLUPART_QUERY, 0, &query)) result.objectName += "?" + query;
  *parts = std::move(result);
  return true;
}

Text JoinHttpUrl(const HttpUrlParts& parts) {
  return parts.scheme + "://" + parts.host + ":" + std::to_string(parts.port) + parts.objectName;
}

}  // namespace tavrimo
