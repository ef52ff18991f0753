// One libcurl easy handle driven the way a Windows HTTP request behaves: HTTP/1.1 only, http and https only,
// per-phase time-outs, the final response's raw header block and body kept, and a failure named by the step of
// the Windows request that would have failed. Internal to the platform layer.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/http/request_headers.h"
#include "platform/http/response_sink.h"
#include "platform/http/transfer_fault.h"
#include "util/types.h"

namespace tavrimo {

// Per-phase time-outs in milliseconds; 0 or less leaves that phase unbounded. Resolution and connection together
// bound the connection; send and receive are idle time-outs (time without any byte moving), so a long transfer
// that keeps moving never times out.
struct PhaseTimeouts {
  int resolveMs = 0;
  int connectMs = 0;
  int sendMs = 0;
  int receiveMs = 0;
};

// Where a failed transfer stopped.
enum class TransferFailure {
  kNone,
  kSend,     // name resolution, connection, TLS handshake or sending the request failed
  kReceive,  // no complete response header arrived in time, or a redirect could not be followed
  kRead,     // the body of the final response broke off, stalled or exceeded the size cap
};

class CurlTransfer {
 public:
  static constexpr long kReceiveBufferBytes = 256 * 1024;  // libcurl's default 16 KB is several times slower
  static constexpr std::size_t kMaxBodyBytes = std::size_t{4} << 30;
  static constexpr std::size_t kMaxReserveBytes = std::size_t{2} << 30;
  static constexpr std::size_t kMaxHeaderBlockBytes = 1 << 20;
  static constexpr long kMaxRedirects = 10;  // WinHTTP's own limit

  CurlTransfer();
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // False when libcurl could not make a handle; every other call then fails.
  bool Valid() const { return handle_ != nullptr; }

  // Starts a new request on the handle, which keeps its open connections and its cookie store: puts every option
  // back to its neutral value, drops the previous response, then sets the URL, the method and what every request
  // has. False when libcurl refuses a setting.
  bool Begin(const Text& url, const Text& method);
  bool SetTimeouts(const PhaseTimeouts& timeouts);
  // proxyUrl "http://host:port", or "" for a direct connection (proxy variables of the environment are ignored).
  bool SetProxy(const Text& proxyUrl);
  bool SetServerCredentials(const Text& user, const Text& password);  // Basic
  bool SetProxyCredentials(const Text& user, const Text& password);   // Basic
  // The handle's in-memory cookie store: on, cookies a response sets are sent again by this handle. Once on it
  // stays on for the handle's life (false when asked to turn it off again); off is where every handle starts.
  bool SetCookieEngine(bool on);
  bool SetFollowRedirects(bool follow);
  // headers go to the server (and to a proxy that forwards a plain request); proxyHeaders only to the proxy.
  bool SetHeaders(const RequestHeaderList& headers, const RequestHeaderList& proxyHeaders);
  // The body must stay alive until Perform returns. "HEAD" never sends one; "POST" and "PUT" send Content-Length 0
  // when it is empty, other methods then send none.
  bool SetBody(const std::uint8_t* data, std::size_t size);
  // The final response goes to sink (nullptr: into Body()); it must stay alive until Perform returns. Begin drops
  // it.
  void SetSink(ResponseSink* sink) { sink_ = sink; }
  // While the flag is set (from any thread) the transfer breaks off, within about a second even when nothing
  // arrives: the progress callback sees it. nullptr: none. Begin drops it.
  void SetCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }

  // Runs the request to its end (blocking), or to the final response's headers when the sink stops it there. On
  // failure the response kept so far may be partial.
  TransferFailure Perform();

  // How the last Perform ended, by its cause.
  TransferFault Fault() const { return fault_; }
  // Status code of the final response; 0 when none arrived.
  int StatusCode() const { return finalStatus_; }
  // The final response's header block as received: status line, header lines and the empty line, each with its
  // line break.
  const Text& RawHeaders() const { return rawHeaders_; }
  ByteSet& Body() { return body_; }

 private:
  using Clock = std::chrono::steady_clock;

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
  static int OnProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);
  static int OnConnected(void* self, char* remoteIp, char* localIp, int remotePort, int localPort);
  static int OnSocket(void* self, curl_socket_t socket, curlsocktype purpose);

  std::size_t HandleHeaderLine(const char* data, std::size_t length);
  std::size_t HandleBody(const char* data, std::size_t length);
  int HandleProgress(curl_off_t dlNow, curl_off_t ulNow);
  // False when the sink stops the request at these headers.
  bool EndHeaderBlock();
  TransferFailure Classify(CURLcode code) const;
  TransferFault FaultOf(CURLcode code) const;
  void FreeLists();
  // Unsets the header lists on the handle, then frees them; false (lists kept) when libcurl refuses.
  bool DropHeaderLists();
  // The certificate authorities to trust: the test authority when one is set, else the system's.
  bool SetTrust();

  CURL* handle_ = nullptr;
  curl_slist* headerList_ = nullptr;
  curl_slist* proxyHeaderList_ = nullptr;
  Text method_;
  bool followRedirects_ = true;
  PhaseTimeouts timeouts_;
  std::size_t uploadSize_ = 0;
  bool cookieEngineOn_ = false;
  bool trustOverridden_ = false;

  // Response state of the running transfer.
  Text rawHeaders_;
  ByteSet body_;
  ResponseSink* sink_ = nullptr;
  const std::atomic<bool>* cancel_ = nullptr;
  TransferFault fault_ = TransferFault::kNone;
  bool cancelled_ = false;
  bool stoppedAtHeaders_ = false;
  int blockStatus_ = 0;
  bool blockHasLocation_ = false;
  bool atBlockStart_ = true;
  bool inBody_ = false;
  int responsesSeen_ = 0;
  int finalStatus_ = 0;
  bool connected_ = false;
  bool idleTimedOut_ = false;
  bool stalledInUpload_ = false;
  bool reserved_ = false;
  curl_off_t lastDownloaded_ = 0;
  curl_off_t lastUploaded_ = 0;
  Clock::time_point lastActivity_;
};

}  // namespace tavrimo
