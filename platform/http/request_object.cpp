// The HTTP request object on libcurl.
#include "platform/http/request_object.h"

#include <algorithm>
#include <cctype>

#include "platform/http/curl_transfer.h"
#include "platform/http/http_url.h"
#include "platform/http/proxy_list.h"
#include "platform/http/request_headers.h"

namespace tavrimo {
namespace {

// What the Windows object sends when no User-Agent header is set.
constexpr char kDefaultUserAgent[] = "Mozilla/4.0 (compatible; Win32; WinHttp.WinHttpRequest.5)";

bool IsMethodToken(const Text& method) {
  // all_of is true for an empty range, so the empty method needs its own check.
  return !method.empty() && std::all_of(method.begin(), method.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
  });
}

// Only the left side is lowered in the comparison, so kName has to stay in lower case.
bool IsProxyAuthorization(const Text& name) {
  static const Text kName = "proxy-authorization";
  return name.size() == kName.size() && std::equal(name.begin(), name.end(), kName.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// The header block without its status line.
Text HeaderLinesOf(const Text& rawBlock) {
  // "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n" becomes "A: 1\r\n\r\n"; a block without a line feed gives
  // the empty text.
  std::size_t lineEnd = rawBlock.find('\n');
  return lineEnd == Text::npos ? Text() : rawBlock.substr(lineEnd + 1);
}

}  // namespace

// Everything that belongs to one request. Open replaces it as a whole, so no header, option or
// pointer carries over to the next request, while time-outs, proxy and cookie mode live in the
// object itself. sink and cancel are borrowed, not owned.
struct RequestObject::OpenRequest {
  Text method;
  HttpUrlParts url;
  RequestHeaderList headers;
  bool followRedirects = true;
  bool sent = false;
  ResponseSink* sink = nullptr;
  const std::atomic<bool>* cancel = nullptr;
};

RequestObject::RequestObject(Cookies cookies) : transfer_(std::make_unique<CurlTransfer>()), cookies_(cookies) {}

RequestObject::~RequestObject() = default;

bool RequestObject::Valid() const { return transfer_->Valid(); }

bool RequestObject::SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) {
  // All four values are checked before any is stored, so a refused call keeps the earlier set
  // complete.
  if (resolveMs < 0 || connectMs < 0 || sendMs < 0 || receiveMs < 0) return false;
  timeouts_ = Timeouts{resolveMs, connectMs, sendMs, receiveMs};
  return true;
}

bool RequestObject::SetProxy(int setting, const Text& proxyServer) {
  if (setting == kProxySettingDefault || setting == kProxySettingDirect) {
    hasProxy_ = false;
    proxyList_.clear();
    return true;
  }
  if (setting != kProxySettingProxy) return false;
  Text ignored;
  // This is only a syntax check: ProxyForScheme examines every entry whatever the scheme, so
  // "http" serves for all URLs and the result is dropped. The text is kept, and SendBytes picks
  // the entry once the URL's scheme is known.
  if (proxyServer.empty() || !ProxyForScheme(proxyServer, "http", &ignored)) return false;
  hasProxy_ = true;
  proxyList_ = proxyServer;
  return true;
}

bool RequestObject::Open(const Text& method, const Text& url, bool async) {
  // The old request and response go before the arguments are checked, so after a failed Open the
  // setters and Send fail instead of acting on the previous request.
  request_.reset();
  ClearResponse();
  if (async || !Valid() || !IsMethodToken(method)) return false;
  auto request = std::make_unique<OpenRequest>();
  if (!SplitHttpUrl(url, &request->url)) return false;
  request->method = method;
  request_ = std::move(request);
  return true;
}

bool RequestObject::SetRequestHeader(const Text& name, const Text& value) {
  // Once sent is set, the request is frozen until the next Open; the other per-request setters
  // have the same gate.
  if (!request_ || request_->sent) return false;
  return request_->headers.Set(name, value);
}

bool RequestObject::SetOption(int option, bool value) {
  if (!request_ || request_->sent || option != kOptionEnableRedirects) return false;
  request_->followRedirects = value;
  return true;
}

bool RequestObject::SetResponseSink(ResponseSink* sink) {
  if (!request_ || request_->sent) return false;
  request_->sink = sink;
  return true;
}

bool RequestObject::SetCancelFlag(const std::atomic<bool>* flag) {
  if (!request_ || request_->sent) return false;
  request_->cancel = flag;
  return true;
}

bool RequestObject::Send(const Text& body) {
  return SendBytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
}

bool RequestObject::Send(const ByteSet& body) { return SendBytes(body.data(), body.size()); }

ByteSet RequestObject::TakeResponseBody() {
  ByteSet body = std::move(body_);
  // A moved-from container is valid but its contents are unspecified, so the clear is what makes
  // ResponseBody empty.
  body_.clear();
  return body;
}

void RequestObject::ClearResponse() {
  // Swapping with a temporary also gives up the old body's storage, which clear() could keep
  // allocated.
  ByteSet().swap(body_);
  status_ = 0;
  headers_.clear();
  fault_ = TransferFault::kNone;
}

// Both Send overloads end here. The previous response is cleared first, so even a Send refused for
// lack of an open request loses it. The request is then checked, its headers split, the transfer
// configured and run, and the results copied only on success.
bool RequestObject::SendBytes(const std::uint8_t* data, std::size_t size) {
  ClearResponse();
  // What a request that never reached the network reports.
  fault_ = TransferFault::kOther;
  if (!request_ || request_->sent || !Valid()) return false;
  // Set before the steps that can fail: a failed Send uses up the request too, and another try
  // needs a new Open.
  request_->sent = true;
  Text proxyUrl;
  // proxyUrl stays empty when no proxy is set or no entry applies, which means a direct
  // connection.
  if (hasProxy_ && !ProxyForScheme(proxyList_, request_->url.scheme, &proxyUrl)) return false;

  // Proxy credentials go to the proxy only: never to the server, not even through a tunnel.
  RequestHeaderList headers;
  RequestHeaderList proxyHeaders;
  for (const HeaderField& field : request_->headers.Fields()) {
    bool forProxy = IsProxyAuthorization(field.name);
    // Names are already unique in the source list, so Set never replaces here, and a field with an
    // empty value is carried over rather than removing another.
    if (!(forProxy ? proxyHeaders : headers).Set(field.name, field.value)) return false;
  }
  // Has looks at the name alone, so a User-Agent the caller set to an empty value also keeps the
  // default out.
  if (!headers.Has("User-Agent") && !headers.Set("User-Agent", kDefaultUserAgent)) return false;

  const Text& method = request_->method;
  bool sendsBody = method != "GET" && method != "HEAD";
  PhaseTimeouts timeouts{timeouts_.resolveMs, timeouts_.connectMs, timeouts_.sendMs, timeouts_.receiveMs};
  CurlTransfer& transfer = *transfer_;
  // The chain stops at the first refused setting, and Perform is then skipped. Every setting is
  // passed anew for each request because the same transfer object serves them all.
  bool ready = transfer.Begin(JoinHttpUrl(request_->url), method) && transfer.SetTimeouts(timeouts) &&
               transfer.SetProxy(proxyUrl) && transfer.SetCookieEngine(cookies_ == Cookies::kKept) &&
               transfer.SetFollowRedirects(request_->followRedirects) && transfer.SetHeaders(headers, proxyHeaders) &&
               transfer.SetBody(sendsBody ? data : nullptr, sendsBody ? size : 0);
  // Outside the chain, so this request's pointers, null when unset, are handed over even after a
  // refused setting.
  transfer.SetSink(request_->sink);
  transfer.SetCancelFlag(request_->cancel);
  if (ready) {
    ready = transfer.Perform() == TransferFailure::kNone;
    // Read only after Perform has run; when a setting was refused, fault_ keeps the kOther stored
    // above.
    fault_ = transfer.Fault();
  }
  if (!ready) {
    // Drops whatever part of the body had arrived. Status, headers and body_ are still as
    // ClearResponse left them, so a failed request reads as empty.
    ByteSet().swap(transfer.Body());
    return false;
  }
  status_ = transfer.StatusCode();
  headers_ = HeaderLinesOf(transfer.RawHeaders());
  // Moved rather than copied, so a large body is not held twice; the clear then leaves the
  // transfer's buffer empty for the next request.
  body_ = std::move(transfer.Body());
  transfer.Body().clear();
  return true;
}

}  // namespace tavrimo
