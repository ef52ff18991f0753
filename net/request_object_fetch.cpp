// The request-object web client.
#include "net/request_object_fetch.h"

#include "net/client_timeouts.h"
#include "net/request_basics.h"
#include "net/response_cookies.h"
#include "util/text_utils.h"
#include "platform/http/request_object.h"

namespace tavrimo {
namespace {

constexpr int kProxyAuthBasicHeader = 1;

// Per phase when the caller names no time: the designed 15 s (a test may have set another for its process).
int DefaultTimeoutMs() { return static_cast<int>(CurrentClientTimeouts().requestObject.count()); }

// Appends line after a CR LF, or alone when the text is still empty, unless the text holds test (case-sensitive).
void AppendDefault(Text& headers, const Text& test, const Text& line) {
  if (FindText(headers, test, 1, false) != 0) return;
  headers += headers.empty() ? line : "\r\n" + line;
}

Text WithDefaultHeaders(Text headers, const Text& url, bool post) {
  AppendDefault(headers, "Accept:", "Accept: */*");
  AppendDefault(headers, "Referer:", "Referer: " + url);
  AppendDefault(headers, "Accept-Language:", "Accept-Language: zh-cn");
  AppendDefault(headers, "User-Agent:", "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
  if (post) AppendDefault(headers, "Content-Type:", "Content-Type: application/x-www-form-urlencoded");
  return headers;
}

// Sets the caller's header lines on the object; a line without a colon has an empty name and is skipped.
void SetHeaderLines(RequestObject& object, const Text& headers) {
  if (headers.find("\r\n") == Text::npos) {
    Text name = HeaderLineName(headers);
    if (!name.empty()) object.SetRequestHeader(name, HeaderLineValue(headers));
    return;
  }
  for (const Text& line : SplitText(headers, "\r\n")) {
    if (line.empty()) continue;
    Text name = HeaderLineName(line);
    if (!name.empty()) object.SetRequestHeader(name, HeaderLineValue(line));
  }
}

ByteSet FetchOn(RequestObject& object, bool ownObject, const Text& url, const RequestObjectFetchOptions& options) {
  Text method = HttpMethodText(options.method);
  int timeoutSeconds = options.timeoutSeconds.value_or(0);
  if (timeoutSeconds != -1) {
    int ms = TimeoutMsFromSeconds(timeoutSeconds, DefaultTimeoutMs());  // the caller handles -1
    object.SetTimeouts(ms, ms, ms, ms);
  }
  Text proxy = options.proxy.value_or(Text());
  if (!proxy.empty()) object.SetProxy(RequestObject::kProxySettingProxy, proxy);
  object.Open(method, url, false);
  Text proxyUser = options.proxyUser.value_or(Text());
  if (!proxy.empty() && !proxyUser.empty() && options.proxyAuthMode.value_or(kProxyAuthBasicHeader) == 1) {
    Text credentials = proxyUser + ":" + options.proxyPassword.value_or(Text());
    object.SetRequestHeader("Proxy-Authorization", "Basic " + Base64Encode(credentials));
  }
  if (options.noRedirect.value_or(false)) object.SetOption(RequestObject::kOptionEnableRedirects, false);

  Text ownHeaders;
  Text& headers = options.extraHeaders != nullptr ? *options.extraHeaders : ownHeaders;
  headers = WithDefaultHeaders(headers, url, options.method == HttpMethod::kPost);
  if (options.sendCookies != nullptr && !options.sendCookies->empty()) {
    object.SetRequestHeader("Cookie", *options.sendCookies);
  }
  SetHeaderLines(object, headers);
  if (options.sink != nullptr) object.SetResponseSink(options.sink);
  if (options.cancel != nullptr) object.SetCancelFlag(options.cancel);

  if (options.byteBody.has_value() && !options.byteBody->empty()) {
    object.Send(*options.byteBody);
  } else {
    object.Send(options.textBody.value_or(Text()));
  }

  ByteSet body = ownObject ? object.TakeResponseBody() : object.ResponseBody();
  Text responseHeaders = NormaliseSetCookieNames(object.GetAllResponseHeaders());
  if (options.responseHeaders != nullptr) *options.responseHeaders = responseHeaders;
  if (options.statusCode != nullptr) *options.statusCode = object.Status();
  if (options.fault != nullptr) *options.fault = object.Fault();

  Text cookies = ReturnedCookies(responseHeaders);
  if (options.mergeCookies.value_or(true) && options.sendCookies != nullptr) {
    cookies = MergeCookies(*options.sendCookies, cookies);
  }
  if (options.returnedCookies != nullptr) *options.returnedCookies = cookies;
  return body;
}

}  // namespace

ByteSet RequestObjectFetch(const Text& url, const RequestObjectFetchOptions& options) {
  if (options.requestObject != nullptr) {
    if (!options.requestObject->Valid()) return ByteSet();
    return FetchOn(*options.requestObject, false, url, options);
  }
  // A fresh object per call keeps nothing: its cookie store stays off.
  RequestObject object(RequestObject::Cookies::kOff);
  if (!object.Valid()) return ByteSet();
  return FetchOn(object, true, url, options);
}

}  // namespace tavrimo
