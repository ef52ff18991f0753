// The session operations of the Windows HTTP API that the session client walks through: open a session (with or
// without a proxy), connect, open a request, set its time-outs, credentials, cookie and redirect options and
// headers, send it, receive the response, read the body and query the raw headers. Each returns false exactly where
// the Windows call would fail, so the client reports its numbered error at the right step. Handles close by going
// out of scope; none holds a network connection beyond its request.
#pragma once

#include <memory>

#include "platform/http/request_headers.h"
#include "util/types.h"

namespace tavrimo {

class CurlTransfer;

class HttpSession {
 public:
  // Opens the session: a direct one when proxyList is empty, otherwise one that uses the named proxies (Windows
  // form, e.g. "host:port" or "http=host:port"). False when there is no HTTP layer or the proxy text is malformed.
  bool Open(const Text& proxyList);
  bool IsOpen() const { return open_; }
  const Text& ProxyList() const { return proxyList_; }

 private:
  bool open_ = false;
  Text proxyList_;
};

class HttpConnection {
 public:
  // Names the server of later requests (no traffic yet); port 0 means the scheme's default port. False when the
  // session is not open, the host is empty or holds characters no host name has, or the port is out of range.
  bool Connect(const HttpSession& session, const Text& host, int port);
  bool IsOpen() const { return open_; }
  const Text& Host() const { return host_; }
  int Port() const { return port_; }
  const Text& ProxyList() const { return proxyList_; }

 private:
  bool open_ = false;
  Text host_;
  int port_ = 0;
  Text proxyList_;
};

class HttpRequest {
 public:
  enum class CredentialTarget { kServer, kProxy };

  HttpRequest();
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Opens a request for method and objectName (path and query) on the connection, over TLS when secure. Redirects
  // are followed and automatic cookies are off until changed. False when the connection is not open, the method is
  // not an HTTP token, the object name does not start with "/" or holds spaces or control characters, or libcurl
  // cannot make a handle.
  bool Open(const HttpConnection& connection, const Text& method, const Text& objectName, bool secure);
  // Milliseconds for name resolution, connection, sending and receiving; 0 leaves a phase unbounded.
  bool SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs);
  // Basic credentials for the server or for the proxy.
  bool SetCredentials(CredentialTarget target, const Text& user, const Text& password);
  bool DisableAutomaticCookies();
  bool DisableRedirects();
  // Adds CR LF separated header lines; a header of the same name is replaced. False at a line that is not
  // "name: value" or holds a stray line break.
  bool AddRequestHeaders(const Text& headerText);
  // Sends the request with the body and waits for the response. False when the name does not resolve, the
  // connection is refused or times out, the TLS handshake fails or the request cannot be written.
  bool Send(const ByteSet& body);
  // False when no response arrived within the receive time-out, the server closed without answering, or a redirect
  // could not be followed (refused scheme, too many hops, unreachable target).
  bool ReceiveResponse();
  // Appends the response body to *body. False when the body broke off or stalled; what arrived is still appended.
  bool ReadData(ByteSet* body);
  // The final response's raw header block: status line and header lines, each ended by CR LF, then an empty line.
  // False when no response was received.
  bool QueryRawHeaders(Text* headers) const;

 private:
  enum class Stage { kClosed, kOpen, kSendFailed, kNoResponse, kReceived };

  std::unique_ptr<CurlTransfer> transfer_;
  Stage stage_ = Stage::kClosed;
  bool bodyBroken_ = false;
  RequestHeaderList headers_;
};

}  // namespace tavrimo
