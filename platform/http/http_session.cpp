// The Windows HTTP session operations on libcurl.
#include "platform/http/http_session.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "platform/http/curl_transfer.h"
#include "platform/http/http_platform.h"
#include "platform/http/proxy_list.h"

namespace tavrimo {
namespace {

// Walks a request through the Windows steps while libcurl does the whole exchange inside Send.
// Session and connection only check and copy their settings; HttpRequest::Open turns those into a
// URL and a proxy on a fresh CurlTransfer. From then on stage_ decides which calls are accepted:
// options and headers only before Send, results only after a response. Send records how the
// transfer ended, and the later calls report that outcome at the step where Windows would.
bool IsHostText(const Text& host) {
  return !host.empty() && std::none_of(host.begin(), host.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 32 || u == 127 || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\';
  });
}

bool IsMethodToken(const Text& method) {
  return !method.empty() && std::all_of(method.begin(), method.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
  });
}

bool IsObjectName(const Text& objectName) {
  return !objectName.empty() && objectName[0] == '/' && std::none_of(objectName.begin(), objectName.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 32 || u == 127;
  });
}

}  // namespace

bool HttpSession::Open(const Text& proxyList) {
  // Cleared before any check, so a failed reopen leaves the session closed instead of keeping its
  // earlier proxies.
  open_ = false;
  proxyList_.clear();
  if (!HttpPlatformUsable()) return false;
  Text ignored;
  if (!proxyList.empty() && !ProxyForScheme(proxyList, "http", &ignored)) return false;
  proxyList_ = proxyList;
  open_ = true;
  return true;
}

bool HttpConnection::Connect(const HttpSession& session, const Text& host, int port) {
  open_ = false;
  if (!session.IsOpen() || !IsHostText(host) || port < 0 || port > 65535) return false;
  host_ = host;
  port_ = port;
  proxyList_ = session.ProxyList();
  open_ = true;
  return true;
}

HttpRequest::HttpRequest() = default;
HttpRequest::~HttpRequest() = default;

bool HttpRequest::Open(const HttpConnection& connection, const Text& method, const Text& objectName, bool secure) {
  stage_ = Stage::kClosed;
  if (!connection.IsOpen() || !IsMethodToken(method) || !IsObjectName(objectName)) return false;
  auto transfer = std::make_unique<CurlTransfer>();
  if (!transfer->Valid()) return false;
  Text scheme = secure ? "https" : "http";
  int port = connection.Port() != 0 ? connection.Port() : (secure ? 443 : 80);
  Text url = scheme + "://" + connection.Host() + ":" + std::to_string(port) + objectName;
  Text proxyUrl;
  if (!connection.ProxyList().empty() && !ProxyForScheme(connection.ProxyList(), scheme, &proxyUrl)) return false;
  // Begin must come first because it resets every option, a proxy included. An empty proxyUrl,
  // left by an empty list, means a direct connection.
  if (!transfer->Begin(url, method) || !transfer->SetProxy(proxyUrl)) return false;
  transfer_ = std::move(transfer);
  headers_.Clear();
  bodyBroken_ = false;
  stage_ = Stage::kOpen;
  return true;
}

bool HttpRequest::SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs) {
  if (stage_ != Stage::kOpen) return false;
  if (resolveMs < 0 || connectMs < 0 || sendMs < 0 || receiveMs < 0) return false;
  return transfer_->SetTimeouts(PhaseTimeouts{resolveMs, connectMs, sendMs, receiveMs});
}

bool HttpRequest::SetCredentials(CredentialTarget target, const Text& user, const Text& password) {
  if (stage_ != Stage::kOpen) return false;
  return target == CredentialTarget::kServer ? transfer_->SetServerCredentials(user, password)
                                             : transfer_->SetProxyCredentials(user, password);
}

bool HttpRequest::DisableAutomaticCookies() { return stage_ == Stage::kOpen && transfer_->SetCookieEngine(false); }

bool HttpRequest::DisableRedirects() { return stage_ == Stage::kOpen && transfer_->SetFollowRedirects(false); }

bool HttpRequest::AddRequestHeaders(const Text& headerText) {
  return stage_ == Stage::kOpen && headers_.AddLines(headerText);
}

bool HttpRequest::Send(const ByteSet& body) {
  if (stage_ != Stage::kOpen) return false;
  if (!transfer_->SetHeaders(headers_, RequestHeaderList()) || !transfer_->SetBody(body.data(), body.size())) {
    // Leaving kOpen makes the request single-use: another Send or option call fails until Open
    // succeeds again.
    stage_ = Stage::kSendFailed;
    return false;
  }
  switch (transfer_->Perform()) {
    case TransferFailure::kNone:
      stage_ = Stage::kReceived;
      return true;
    case TransferFailure::kSend:
      stage_ = Stage::kSendFailed;
      return false;
    // The request did go out, so Send succeeds and ReceiveResponse is the call that fails.
    case TransferFailure::kReceive:
      stage_ = Stage::kNoResponse;
      return true;
    // Complete headers arrived and only the body failed, so ReceiveResponse and QueryRawHeaders
    // succeed while bodyBroken_ makes ReadData return false.
    case TransferFailure::kRead:
      stage_ = Stage::kReceived;
      bodyBroken_ = true;
      return true;
  }
  return false;
}

bool HttpRequest::ReceiveResponse() { return stage_ == Stage::kReceived; }

bool HttpRequest::ReadData(ByteSet* body) {
  if (stage_ != Stage::kReceived) return false;
  ByteSet& received = transfer_->Body();
  bool whole = !bodyBroken_;
  // Swapping into an empty target avoids holding a second copy of a large body; otherwise the
  // bytes are appended, and running out of memory becomes a false return instead of an exception.
  if (body->empty()) {
    body->swap(received);
  } else {
    try {
      body->insert(body->end(), received.begin(), received.end());
    } catch (const std::bad_alloc&) {
      whole = false;
    }
  }
  // Drops the transfer's copy, so a second call adds nothing. The stage stays kReceived, which
  // keeps the headers available after the body is read.
  ByteSet().swap(received);
  return whole;
}

bool HttpRequest::QueryRawHeaders(Text* headers) const {
  if (stage_ != Stage::kReceived) return false;
  *headers = transfer_->RawHeaders();
  return true;
}

}  // namespace tavrimo
