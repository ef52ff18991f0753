// The request-object web client: one HTTP request through the platform request object, returning the body bytes.
#pragma once

#include <atomic>
#include <optional>

#include "net/request_basics.h"
#include "util/types.h"

namespace tavrimo {

class RequestObject;       // platform/http/request_object.h; reusable across calls
class ResponseSink;        // platform/http/response_sink.h
enum class TransferFault;  // platform/http/transfer_fault.h

// Optional parameters of RequestObjectFetch. Pointers are the caller's in/out and out variables (nullptr: not
// supplied, not written); std::optional members left empty are omitted.
struct RequestObjectFetchOptions {
  HttpMethod method = HttpMethod::kGet;
  std::optional<Text> textBody{};       // sent when byteBody is empty
  Text* sendCookies = nullptr;          // in/out: sent as "Cookie"; receives the merged cookies
  Text* returnedCookies = nullptr;      // out: name=value items the response set, joined by "; "
  Text* extraHeaders = nullptr;         // in/out: CR LF separated lines; receives them with the default lines
  Text* responseHeaders = nullptr;      // out: the response header lines as the object reports them
  int* statusCode = nullptr;            // out: HTTP status, 0 when the request failed
  std::optional<bool> noRedirect{};     // true: redirects are not followed
  std::optional<ByteSet> byteBody{};    // sent instead of textBody when not empty
  std::optional<Text> proxy{};          // proxy server; empty: no proxy setting
  std::optional<int> timeoutSeconds{};  // -1: the object's own; below 1: the client's own 15 s; else seconds per phase
  std::optional<Text> proxyUser{};
  std::optional<Text> proxyPassword{};
  std::optional<int> proxyAuthMode{};      // 1 (default): Basic "Proxy-Authorization" header; other: none
  RequestObject* requestObject = nullptr;  // run the request on this object instead of a fresh one
  std::optional<bool> mergeCookies{};      // default true: merge returnedCookies into a supplied sendCookies
  ResponseSink* sink = nullptr;            // receives the final response as it arrives; the result is then empty
  const std::atomic<bool>* cancel = nullptr;  // set from any thread: the request breaks off within about a second
  TransferFault* fault = nullptr;             // out: how the transfer ended; kNone when an answer arrived whole
};

// Performs one request and returns the response body; empty when the request object cannot be created (no output
// is written then), when the request failed (outputs get empty texts and status 0) or when no body arrived.
// Safe to call from several threads at once, each call with its own object.
ByteSet RequestObjectFetch(const Text& url, const RequestObjectFetchOptions& options = {});

}  // namespace tavrimo
