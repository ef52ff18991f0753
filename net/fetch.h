// The one way the program's roads ask the web: one GET through one of the two legacy clients, its answer as a value.
// Nothing outside net/ and its own tests reaches the clients any other way.
#pragma once

#include <atomic>
#include <optional>

// Reading an answer's fields (Content-Range, Retry-After, the validators) belongs to what a fetch hands back.
#include "net/response_fields.h"
#include "platform/http/transfer_fault.h"
#include "util/types.h"

namespace tavrimo {

class ResponseSink;  // platform/http/response_sink.h

// Which client carries the request: each sends its own default header lines and waits its own time per phase.
enum class FetchClient {
  kRequestObject,  // media bodies, play address lookups, short links: 15 s per phase
  kSession,        // the list request asked again: 30 s per phase, a body in a declared character set made UTF-8
};

struct FetchRequest {
  Text address;
  Text headers;  // CR LF separated lines, sent besides (and in place of) the client's default lines
  FetchClient client = FetchClient::kRequestObject;
  bool followRedirects = true;  // false: the answer is the redirect itself, its target in FetchedBody::location
  int timeoutSeconds = 0;       // per phase; below 1: the client's own
  // The request object only. sink: the final answer streams into it and FetchedBody::body stays empty. cancel: set
  // from any thread, the request breaks off within about a second (fault kCancelled); nullptr: never.
  ResponseSink* sink = nullptr;
  const std::atomic<bool>* cancel = nullptr;
};

struct FetchedBody {
  int status = 0;  // the answer's HTTP status; 0 when none arrived
  Text headers;    // the answer's header lines as the client reports them ("Set-Cookie" spelt so)
  // Without redirects followed: the value of the answer's last Location line, as sent (it may be relative); nothing
  // when it has none.
  std::optional<Text> location;
  Text body;  // the request object: the bytes as they came; the session: UTF-8 text
  // How the transfer ended: the request object names the network's cause; the session knows only kNone (the answer
  // arrived whole), kCut (its body broke off: body holds the part that came) and kOther.
  TransferFault fault = TransferFault::kOther;
  Text error;  // "" when an answer arrived whole; else why not, in a few words (the session's numbered text)
};

// Performs the request on the calling thread and returns what came back; never throws, never fails silently: a
// request that could not be made has status 0, a fault other than kNone and an error text. Any thread; several at
// once. Lets the calling thread's pending window events be processed while header lines are read.
FetchedBody Fetch(const FetchRequest& request);

}  // namespace tavrimo
