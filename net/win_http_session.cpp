// The WinHTTP session client.
#include "net/win_http_session.h"

#include "net/client_timeouts.h"
#include "net/request_basics.h"
#include "net/response_cookies.h"
#include "net/session_response.h"
#include "util/text_utils.h"
#include "platform/http/http_platform.h"
#include "platform/http/http_session.h"
#include "platform/http/http_url.h"
#include "script/regex_matcher.h"

namespace tavrimo {
namespace {

// Per phase when the caller names no time: the designed 30 s (a test may have set another for its process).
int DefaultTimeoutMs() { return static_cast<int>(CurrentClientTimeouts().session.count()); }

// Appends line and CR LF unless the header text already holds test.
void AppendDefault(Text& headers, const Text& test, bool ignoreCase, const Text& line) {
  if (FindText(headers, test, 1, ignoreCase) == 0) headers += line + "\r\n";
}

Text RequestHeaderText(const WinHttpSessionOptions& options) {
  Text extra = options.extraHeaders.value_or(Text());
  Text headers = extra.empty() ? Text() : extra + "\r\n";
  AppendDefault(headers, "User-Agent: ", true,
                "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)");
  AppendDefault(headers, "Accept: ", true, "Accept: text/html, application/xhtml+xml, */*");
  AppendDefault(headers, "Accept-Encoding: ", true, "Accept-Encoding: gbk, GB2312");
  AppendDefault(headers, "Accept-Language: ", true, "Accept-Language: zh-cn");
  if (options.method == HttpMethod::kPost) {
    AppendDefault(headers, "Content-Type:", false, "Content-Type: application/x-www-form-urlencoded");
  }
  AppendDefault(headers, "Cache-Control: ", true, "Cache-Control: no-cache");
  if (options.sendCookies != nullptr && !options.sendCookies->empty()) {
    AppendDefault(headers, "Cookie: ", true, "Cookie: " + *options.sendCookies);
  }
  return headers;
}

}  // namespace

Text WinHttpSession(const Text& url, const WinHttpSessionOptions& options) {
  RegexMatcher matcher;
  // Handles close in the reverse order of their opening: request, connection, session.
  HttpSession session;
  HttpConnection connection;
  HttpRequest request;
  auto fail = [&](const char* errorText) {
    if (options.statusText != nullptr) *options.statusText = errorText;
    return Text();
  };

  if (!HttpPlatformUsable()) return fail(kHttpError700);
  HttpUrlParts parts;
  if (!SplitHttpUrl(url, &parts)) return fail(kHttpError701);
  Text proxy = options.proxy.value_or(Text());
  Text proxyName = proxy.empty() ? Text() : (parts.secure ? proxy : "http=" + proxy);
  if (!session.Open(proxyName)) return fail(kHttpError702);
  if (!connection.Connect(session, parts.host, parts.port)) return fail(kHttpError703);
  if (!request.Open(connection, HttpMethodText(options.method), parts.objectName, parts.secure)) {
    return fail(kHttpError704);
  }
  int timeoutMs = TimeoutMsFromSeconds(options.timeoutSeconds.value_or(0), DefaultTimeoutMs());
  if (!request.SetTimeouts(timeoutMs, timeoutMs, timeoutMs, timeoutMs)) return fail(kHttpError705);
  Text user = options.user.value_or(Text());
  Text password = options.password.value_or(Text());
  if (!user.empty() && !password.empty() &&
      !request.SetCredentials(HttpRequest::CredentialTarget::kServer, user, password)) {
    return fail(kHttpError707);
  }
  Text proxyUser = options.proxyUser.value_or(Text());
  Text proxyPassword = options.proxyPassword.value_or(Text());
  if (!proxyUser.empty() && !proxyPassword.empty() &&
      !request.SetCredentials(HttpRequest::CredentialTarget::kProxy, proxyUser, proxyPassword)) {
    return fail(kHttpError707);
  }
  // Automatic cookie handling stays off also when the caller supplies cookies: they travel in the header text.
  if (!request.DisableAutomaticCookies()) return fail(kHttpError708);
  if (options.noRedirect.value_or(false) && !request.DisableRedirects()) return fail(kHttpError709);
  if (!request.AddRequestHeaders(RequestHeaderText(options))) return fail(kHttpError710);
  if (!request.Send(BytesFromText(options.textBody.value_or(Text())))) return fail(kHttpError711);
  if (!request.ReceiveResponse()) return fail(kHttpError712);

  ByteSet body;
  bool bodyWhole = request.ReadData(&body);
  if (!bodyWhole && options.statusText != nullptr) *options.statusText = kHttpError713;
  Text headerBlock;
  if (!request.QueryRawHeaders(&headerBlock)) return Text();

  // A body that broke off keeps its 713 text: the server's status would report a failed read as success.
  if (bodyWhole && options.statusText != nullptr) *options.statusText = SessionStatusText(headerBlock);
  headerBlock = NormaliseSetCookieNames(headerBlock);
  if (options.responseHeaders != nullptr) *options.responseHeaders = headerBlock;

  Text cookies = ReturnedCookies(headerBlock);
  std::optional<Text> location = RedirectLocationOf(headerBlock);
  if (location && options.redirectLocation != nullptr) *options.redirectLocation = *location;
  if (options.mergeCookies.value_or(true) && options.sendCookies != nullptr) {
    cookies = MergeCookies(*options.sendCookies, cookies);
  }
  if (options.returnedCookies != nullptr) *options.returnedCookies = cookies;

  if (options.responseBytes != nullptr) *options.responseBytes = body;
  return SessionBodyText(matcher, body);
}

}  // namespace tavrimo
