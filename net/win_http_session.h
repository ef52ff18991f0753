// The WinHTTP session client: one HTTP request through the session operations of the platform layer, returning
// the body as text, with local failures reported as numbered error texts.
#pragma once

#include <optional>

#include "net/request_basics.h"
#include "util/types.h"

namespace tavrimo {

// The numbered error texts stored in statusText.
inline constexpr char kHttpError700[] = "700 当前系统不支持WinHttp服务!";
inline constexpr char kHttpError701[] = "701 解析URL地址失败!";
inline constexpr char kHttpError702[] = "702 创建WinHttp会话失败!";
inline constexpr char kHttpError703[] = "703 创建WinHttp连接失败!";
inline constexpr char kHttpError704[] = "704 创建WinHttp请求失败!";
inline constexpr char kHttpError705[] = "705 设置超时时间失败!";
inline constexpr char kHttpError707[] = "707 设置代理凭证失败!";
inline constexpr char kHttpError708[] = "708 禁止自动设置Cookies失败!";
inline constexpr char kHttpError709[] = "709 重定向设置失败!";
inline constexpr char kHttpError710[] = "710 设置协议头失败!";
inline constexpr char kHttpError711[] = "711 发送请求失败!";
inline constexpr char kHttpError712[] = "712 服务器未响应!";
inline constexpr char kHttpError713[] = "713 读取数据失败!";

// Optional parameters of WinHttpSession. Pointers are the caller's in/out and out variables (nullptr: not
// supplied, not written); std::optional members left empty are omitted.
struct WinHttpSessionOptions {
  HttpMethod method = HttpMethod::kGet;
  std::optional<Text> textBody{};
  Text* sendCookies = nullptr;         // in/out: sent as "Cookie: "; receives the merged cookies
  Text* returnedCookies = nullptr;     // out: name=value items the response set, joined by "; "
  std::optional<Text> extraHeaders{};  // CR LF separated request header lines
  Text* responseHeaders = nullptr;     // out: the raw response header block
  std::optional<bool> noRedirect{};
  std::optional<Text> user{}, password{}, proxy{}, proxyUser{}, proxyPassword{};
  std::optional<int> timeoutSeconds{};  // above 0: seconds per phase; otherwise the client's own 30 s
  Text* redirectLocation = nullptr;     // out: value of the response's "Location: " line
  Text* statusText = nullptr;           // out: "200 OK" and the like, or a numbered error text
  ByteSet* responseBytes = nullptr;     // out: the body exactly as received
  std::optional<bool> mergeCookies{};   // default true: merge returnedCookies into a supplied sendCookies
};

// Performs one request and returns the body as UTF-8 text: the bytes as they are, unless a meta tag in the first
// 1024 bytes declares another character set, which is then decoded. Empty on every failure, with the numbered
// error text in statusText. A body that broke off keeps "713 读取数据失败!" in statusText while the other outputs
// and the part that arrived are returned. Lets the calling thread's pending window events be processed while the
// response headers are walked. Safe to call from several threads at once.
Text WinHttpSession(const Text& url, const WinHttpSessionOptions& options = {});

}  // namespace tavrimo
