// The HTTP request object: the stand-in for the Windows automation object "WinHttp.WinHttpRequest.5.1" with the
// members the request-object client calls. One object runs one request at a time; an object reused across
// requests keeps its open connections and, unless made without them, its own in-memory cookies.
#pragma once

#include <atomic>
#include <memory>

#include "platform/http/response_sink.h"
#include "platform/http/transfer_fault.h"
#include "util/types.h"

namespace tavrimo {

class CurlTransfer;

class RequestObject {
 public:
  // Settings of SetProxy.
  static constexpr int kProxySettingDefault = 0;  // no proxy here (there is no system proxy configuration)
  static constexpr int kProxySettingDirect = 1;
  static constexpr int kProxySettingProxy = 2;
  // Option numbers of SetOption.
  static constexpr int kOptionEnableRedirects = 6;
  // The object's own time-outs until SetTimeouts is called (milliseconds; 0 = unbounded).
  static constexpr int kDefaultResolveMs = 0;
  static constexpr int kDefaultConnectMs = 60000;
  static constexpr int kDefaultSendMs = 30000;
  static constexpr int kDefaultReceiveMs = 30000;

  enum class Cookies { kKept, kOff };

  struct Timeouts {
    int resolveMs;
    int connectMs;
    int sendMs;
    int receiveMs;
  };

  // An object that keeps the cookies its responses set and sends them again (so a session a server opens survives
  // the next request on the object), or, with Cookies::kOff, one that never handles cookies itself.
  explicit RequestObject(Cookies cookies = Cookies::kKept);
  ~RequestObject();
  RequestObject(const RequestObject&) = delete;
  RequestObject& operator=(const RequestObject&) = delete;

  // False when the object could not be created (no HTTP layer); every member then fails.
  bool Valid() const;

  // Time-outs for name resolution, connection, sending and receiving, in milliseconds; kept across Open calls.
  // Values below 0 are refused (false, nothing changed).
  bool SetTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs);
  Timeouts CurrentTimeouts() const { return timeouts_; }

  // kProxySettingProxy with a proxy text in the Windows form ("host:port", "http=host:port", ...); the other
  // settings clear it. Kept across Open calls. False, nothing changed, for an unknown setting or a malformed text.
  bool SetProxy(int setting, const Text& proxyServer = Text());

  // Starts a new request: method text and absolute URL; async must be false. Clears the previous request's
  // headers, options and response. False (and no request open) for a scheme other than http or https, a URL that
  // cannot be parsed or a method that is not an HTTP token.
  bool Open(const Text& method, const Text& url, bool async = false);

  // Sets one request header (a header of the same name, letter case ignored, is replaced). Only between Open and
  // Send; false for an invalid name or a value holding a line break.
  bool SetRequestHeader(const Text& name, const Text& value);

  // kOptionEnableRedirects: value false stops the object from following redirects (on by default after Open).
  // False for any other option, or when no request is open.
  bool SetOption(int option, bool value);

  // The next Send hands the final response to sink instead of keeping its body (ResponseBody stays empty); the
  // sink must outlive Send. Only between Open and Send; false otherwise.
  bool SetResponseSink(ResponseSink* sink);

  // While the flag is set (from any thread), the next Send breaks off within about a second, even when the server
  // sends nothing; the flag must outlive Send. Only between Open and Send; false otherwise.
  bool SetCancelFlag(const std::atomic<bool>* flag);

  // Sends the request with a text or byte body ("GET" and "HEAD" send none) and waits for the whole response.
  // False when the request failed (no connection, time-out, refused redirect target, broken body); the response
  // members then read as empty, with status 0.
  bool Send(const Text& body = Text());
  bool Send(const ByteSet& body);

  const ByteSet& ResponseBody() const { return body_; }
  // The response body moved out of the object (ResponseBody is empty afterwards).
  ByteSet TakeResponseBody();
  int Status() const { return status_; }
  // How the last Send ended, by its cause: kNone when an answer arrived whole.
  TransferFault Fault() const { return fault_; }
  // The response's header lines, each ended by CR LF, then an empty line; the status line is not included.
  Text GetAllResponseHeaders() const { return headers_; }

 private:
  bool SendBytes(const std::uint8_t* data, std::size_t size);
  void ClearResponse();

  std::unique_ptr<CurlTransfer> transfer_;
  Cookies cookies_;
  Timeouts timeouts_{kDefaultResolveMs, kDefaultConnectMs, kDefaultSendMs, kDefaultReceiveMs};
  bool hasProxy_ = false;
  Text proxyList_;

  struct OpenRequest;
  std::unique_ptr<OpenRequest> request_;

  ByteSet body_;
  int status_ = 0;
  Text headers_;
  TransferFault fault_ = TransferFault::kNone;
};

}  // namespace tavrimo
