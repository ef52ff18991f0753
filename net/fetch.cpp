// One request through the legacy clients, answered as a value.
#include "net/fetch.h"

#include <cstdlib>

#include "net/request_object_fetch.h"
#include "net/session_response.h"
#include "net/win_http_session.h"
#include "util/text_utils.h"

namespace tavrimo {
namespace {

// The session's texts for a request that failed before or while its answer came, as opposed to a server's status.
constexpr const char* kSessionErrors[] = {kHttpError700, kHttpError701, kHttpError702, kHttpError703, kHttpError704,
                                          kHttpError705, kHttpError707, kHttpError708, kHttpError709, kHttpError710,
                                          kHttpError711, kHttpError712, kHttpError713};

bool IsSessionError(const Text& statusText) {
  for (const char* error : kSessionErrors) {
    if (statusText == error) return true;
  }
  return false;
}

Text FaultText(TransferFault fault) {
  switch (fault) {
    case TransferFault::kNone:
      return Text();
    case TransferFault::kNoConnection:
      return "no connection";
    case TransferFault::kReset:
      return "connection reset";
    case TransferFault::kTimedOut:
      return "timed out";
    case TransferFault::kCut:
      return "body cut off";
    case TransferFault::kCancelled:
      return "cancelled";
    case TransferFault::kOther:
      break;
  }
  return "request failed";
}

FetchedBody FetchWithRequestObject(const FetchRequest& request) {
  FetchedBody answer;
  Text headers = request.headers;
  RequestObjectFetchOptions options;
  options.extraHeaders = &headers;
  options.responseHeaders = &answer.headers;
  options.statusCode = &answer.status;
  options.timeoutSeconds = request.timeoutSeconds > 0 ? request.timeoutSeconds : 0;
  if (!request.followRedirects) options.noRedirect = true;
  options.sink = request.sink;
  options.cancel = request.cancel;
  options.fault = &answer.fault;  // stays kOther when no object could be made
  answer.body = TextFromBytes(RequestObjectFetch(request.address, options));
  if (!request.followRedirects) answer.location = RedirectLocationOf(answer.headers);
  answer.error = FaultText(answer.fault);
  return answer;
}

FetchedBody FetchWithSession(const FetchRequest& request) {
  FetchedBody answer;
  Text statusText;
  Text location;
  WinHttpSessionOptions options;
  if (!request.headers.empty()) options.extraHeaders = request.headers;
  options.responseHeaders = &answer.headers;
  options.statusText = &statusText;
  options.redirectLocation = &location;
  if (!request.followRedirects) options.noRedirect = true;
  if (request.timeoutSeconds > 0) options.timeoutSeconds = request.timeoutSeconds;
  answer.body = WinHttpSession(request.address, options);
  if (!request.followRedirects && !location.empty()) answer.location = location;
  if (IsSessionError(statusText)) {
    answer.error = statusText;
    answer.fault = statusText == kHttpError713 ? TransferFault::kCut : TransferFault::kOther;
    // A body that broke off still came with its answer's status line.
    if (answer.fault == TransferFault::kCut) answer.status = std::atoi(SessionStatusText(answer.headers).c_str());
    return answer;
  }
  answer.status = std::atoi(statusText.c_str());
  answer.fault = answer.status > 0 ? TransferFault::kNone : TransferFault::kOther;
  if (answer.status == 0) answer.error = statusText.empty() ? Text("no answer") : statusText;
  return answer;
}

}  // namespace

FetchedBody Fetch(const FetchRequest& request) {
  return request.client == FetchClient::kSession ? FetchWithSession(request) : FetchWithRequestObject(request);
}

}  // namespace tavrimo
