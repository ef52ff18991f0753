// The WinHTTP session client.
#include "net/win_http_session.h"

#include <climits>

#include "net/response_cookies.h"
#include "net/text_utils.h"
#include "platform/charset/charset_decode.h"
#include "platform/http/http_platform.h"
#include "platform/http/http_session.h"
#include "platform/http/http_url.h"
#include "platform/kernel/pending_events.h"
#include "script/regex_matcher.h"

namespace tavrimo {
namespace {

constexpr const char* kMethodTexts[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
constexpr int kPost = 1;
constexpr int kDefaultTimeoutMs = 30000;
constexpr std::size_t kCharsetSearchBytes = 1024;
constexpr char kCharsetPattern[] = "<meta.+?charset=[^\\w]?([-\\w]+)";

Text MethodText(int method) { return kMethodTexts[(method < 0 || method > 7) ? 0 : method]; }

int TimeoutMs(std::optional<int> seconds) {
  int value = seconds.value_or(0);
  if (value <= 0) return kDefaultTimeoutMs;
  return value > INT_MAX / 1000 ? INT_MAX / 1000 * 1000 : value * 1000;
}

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
  if (options.method.value_or(0) == kPost) {
    AppendDefault(headers, "Content-Type:", false, "Content-Type: application/x-www-form-urlencoded");
  }
  AppendDefault(headers, "Cache-Control: ", true, "Cache-Control: no-cache");
  if (options.sendCookies != nullptr && !options.sendCookies->empty()) {
    AppendDefault(headers, "Cookie: ", true, "Cookie: " + *options.sendCookies);
  }
  return headers;
}

// The status text of a raw header block: from byte 10 (after "HTTP/1.1 ") up to the first CR LF.
Text StatusTextOf(const Text& headerBlock) {
  if (headerBlock.size() <= 9) return Text();
  std::size_t end = headerBlock.find("\r\n", 9);
  return headerBlock.substr(9, end == Text::npos ? Text::npos : end - 9);
}

// The body as text: decoded from the character set a meta tag in its first 1024 bytes declares, unless none is
// declared, the declared one is UTF-8 or iconv does not know it.
Text BodyText(RegexMatcher& matcher, const ByteSet& body) {
  Text text = TextFromBytes(body);
  Text head = text.substr(0, kCharsetSearchBytes);
  if (!matcher.Search(kCharsetPattern, head)) return text;
  Text charset = matcher.GetSubMatch(1, 1);
  if (charset.empty() || CharsetIsUtf8(charset)) return text;
  Text decoded;
  if (!DecodeCharsetToUtf8(body, charset, &decoded)) return text;
  return decoded;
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
  if (!request.Open(connection, MethodText(options.method.value_or(0)), parts.objectName, parts.secure)) {
    return fail(kHttpError704);
  }
  int timeoutMs = TimeoutMs(options.timeoutSeconds);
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
  if (bodyWhole && options.statusText != nullptr) *options.statusText = StatusTextOf(headerBlock);
  headerBlock = NormaliseSetCookieNames(headerBlock);
  if (options.responseHeaders != nullptr) *options.responseHeaders = headerBlock;

  Text cookies;
  for (const Text& line : SplitText(headerBlock, "\r\n")) {
    if (line.find("Set-Cookie") != Text::npos) cookies += CookieItemOfLine(line) + "; ";
    if (line.size() >= 10 && FindText(line.substr(0, 10), "Location: ", 1, true) == 1) {
      if (options.redirectLocation != nullptr) *options.redirectLocation = line.substr(10);
    }
    ProcessPendingEvents();
  }
  if (cookies.size() >= 2) cookies.resize(cookies.size() - 2);
  if (options.mergeCookies.value_or(true) && options.sendCookies != nullptr) {
    cookies = MergeCookies(*options.sendCookies, cookies);
  }
  if (options.returnedCookies != nullptr) *options.returnedCookies = cookies;

  if (options.responseBytes != nullptr) *options.responseBytes = body;
  return BodyText(matcher, body);
}

}  // namespace tavrimo
