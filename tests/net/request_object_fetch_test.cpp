// The request-object web client against local servers on 127.0.0.1.
#include "net/request_object_fetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <vector>

#include "local_http_server.h"
#include "util/text_utils.h"
#include "platform/http/http_platform.h"
#include "platform/http/request_object.h"
#include "platform/http/response_sink.h"
#include "platform/http/transfer_fault.h"

namespace tavrimo {
namespace {

using test::Bytes;
using test::LocalHttpServer;

constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
constexpr char kFormType[] = "application/x-www-form-urlencoded";

// A server that answers every request with "ok" and records it.
class FetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Route(".*", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("ok", "text/plain");
    });
    ASSERT_TRUE(server_.Start());
  }
  LocalHttpServer server_;
};

TEST_F(FetchTest, DefaultHeaderSetWithoutCallerLines) {
  const std::string url = server_.Url("/page");
  int status = 0;
  EXPECT_EQ(RequestObjectFetch(url, {.statusCode = &status}), Bytes("ok"));
  EXPECT_EQ(status, 200);
  test::RecordedRequest got = server_.Last();
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.Value("Accept"), "*/*");
  EXPECT_EQ(got.Value("Referer"), url);
  EXPECT_EQ(got.Value("Accept-Language"), "zh-cn");
  EXPECT_EQ(got.Value("User-Agent"), kUserAgent);
  std::vector<std::string> names = got.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Accept-Language", "Host", "Referer", "User-Agent"}));
}

struct HeaderCase {
  const char* name;
  HttpMethod method;
  std::string extraHeaders;
  std::string expectedWrittenBack;  // "{url}" stands for the request URL
  std::vector<std::pair<std::string, std::string>> expectedOnTheWire;
  std::vector<std::string> absentOnTheWire;
};

std::string WithUrl(std::string text, const std::string& url) { return ReplaceAll(text, "{url}", url); }

TEST_F(FetchTest, CallerLinesAndTheCaseSensitiveDefaultTable) {
  const std::string ua = std::string("User-Agent: ") + kUserAgent;
  const HeaderCase cases[] = {
      {"empty text starts without a line break", {}, "",
       "Accept: */*\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n" + ua,
       {{"Accept", "*/*"}},
       {"Content-Type"}},
      {"caller line first, defaults after CR LF", {}, "X-A: 1",
       "X-A: 1\r\nAccept: */*\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n" + ua,
       {{"X-A", "1"}, {"Accept", "*/*"}},
       {}},
      {"exact-case caller lines suppress their defaults", {},
       "Accept: text/html\r\nReferer: http://r/\r\nUser-Agent: U",
       "Accept: text/html\r\nReferer: http://r/\r\nUser-Agent: U\r\nAccept-Language: zh-cn",
       {{"Accept", "text/html"}, {"Referer", "http://r/"}, {"User-Agent", "U"}},
       {}},
      // The lower-case line does not count for the table; both are set and the later one replaces it.
      {"lower-case accept does not suppress the default", {}, "accept: text/html",
       "accept: text/html\r\nAccept: */*\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n" + ua,
       {{"Accept", "*/*"}},
       {}},
      {"POST adds the form type", HttpMethod::kPost, "",
       "Accept: */*\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n" + ua + "\r\nContent-Type: " + kFormType,
       {{"Content-Type", kFormType}},
       {}},
      {"POST keeps the caller's Content-Type", HttpMethod::kPost, "Content-Type: text/plain",
       "Content-Type: text/plain\r\nAccept: */*\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n" + ua,
       {{"Content-Type", "text/plain"}},
       {}},
      {"non-POST never adds a Content-Type", HttpMethod::kPut, "",
       "Accept: */*\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n" + ua,
       {},
       {"Content-Type"}},
      {"a line without a colon sets nothing", {}, "garbage\r\nX-B: 2",
       "garbage\r\nX-B: 2\r\nAccept: */*\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n" + ua,
       {{"X-B", "2"}},
       {"garbage"}},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = server_.Url("/h");
    std::string extra = c.extraHeaders;
    int status = 0;
    RequestObjectFetch(url, {.method = c.method, .extraHeaders = &extra, .statusCode = &status});
    EXPECT_EQ(status, 200);
    EXPECT_EQ(extra, WithUrl(c.expectedWrittenBack, url));
    test::RecordedRequest got = server_.Last();
    for (const auto& [name, value] : c.expectedOnTheWire) EXPECT_EQ(got.Value(name), value) << name;
    for (const std::string& name : c.absentOnTheWire) EXPECT_TRUE(got.Values(name).empty()) << name;
  }
}

TEST_F(FetchTest, MethodsAndBodies) {
  struct MethodCase {
    HttpMethod method;
    const char* expected;
  };
  // A value cast from outside the list travels as GET.
  const MethodCase cases[] = {{HttpMethod::kGet, "GET"},
                              {HttpMethod::kPost, "POST"},
                              {HttpMethod::kPut, "PUT"},
                              {HttpMethod::kOptions, "OPTIONS"},
                              {HttpMethod::kDelete, "DELETE"},
                              {static_cast<HttpMethod>(8), "GET"},
                              {static_cast<HttpMethod>(9), "GET"},
                              {static_cast<HttpMethod>(-1), "GET"},
                              {static_cast<HttpMethod>(-3), "GET"}};
  for (const MethodCase& c : cases) {
    RequestObjectFetch(server_.Url("/m"), {.method = c.method});
    EXPECT_EQ(server_.Last().method, c.expected) << static_cast<int>(c.method);
  }
  RequestObjectFetch(server_.Url("/m"));
  EXPECT_EQ(server_.Last().method, "GET") << "the default";

  RequestObjectFetch(server_.Url("/m"), {.method = HttpMethod::kPost, .textBody = std::string("a=1&b=2")});
  EXPECT_EQ(server_.Last().body, "a=1&b=2");
  EXPECT_EQ(server_.Last().Value("Content-Length"), "7");

  // A non-empty byte body wins over the text body.
  RequestObjectFetch(server_.Url("/m"), {.method = HttpMethod::kPost,
                                         .textBody = std::string("text"),
                                         .byteBody = ByteSet{0x00, 0xFF, 0x41}});
  EXPECT_EQ(server_.Last().body, std::string("\x00\xFF\x41", 3));

  // An empty byte body falls back to the text body; an empty POST still says Content-Length 0.
  RequestObjectFetch(server_.Url("/m"),
                     {.method = HttpMethod::kPost, .textBody = std::string("text"), .byteBody = ByteSet{}});
  EXPECT_EQ(server_.Last().body, "text");
  RequestObjectFetch(server_.Url("/m"), {.method = HttpMethod::kPost});
  EXPECT_EQ(server_.Last().Value("Content-Length"), "0");
}

TEST(FetchMethods, TraceHeadAndConnectTravelAsAsked) {
  LocalHttpServer server;
  server.AnswerEverything([](const httplib::Request&, httplib::Response& response) {
    response.set_content("body", "text/plain");
  });
  ASSERT_TRUE(server.Start());
  for (auto [method, text] : {std::pair{HttpMethod::kHead, "HEAD"}, std::pair{HttpMethod::kTrace, "TRACE"},
                              std::pair{HttpMethod::kConnect, "CONNECT"}}) {
    int status = 0;
    ByteSet body = RequestObjectFetch(server.Url("/x"), {.method = method, .statusCode = &status});
    EXPECT_EQ(server.Last().method, text);
    EXPECT_EQ(status, 200) << text;
    if (method == HttpMethod::kHead) {
      EXPECT_TRUE(body.empty());
    }
  }
}

TEST(FetchPaths, NoPathIsSlashAndTheQueryGoesWhole) {
  LocalHttpServer server;
  server.AnswerEverything([](const httplib::Request&, httplib::Response& response) {
    response.set_content("x", "text/plain");
  });
  ASSERT_TRUE(server.Start());
  const std::string root = "http://127.0.0.1:" + std::to_string(server.Port());
  RequestObjectFetch(root);
  EXPECT_EQ(server.Last().target, "/");
  RequestObjectFetch(root + "?a=1");
  EXPECT_EQ(server.Last().target, "/?a=1");
  RequestObjectFetch(root + "/aweme/v1/list/?user_id=7&count=21&_signature=ab%2Bc#frag");
  EXPECT_EQ(server.Last().target, "/aweme/v1/list/?user_id=7&count=21&_signature=ab%2Bc");
}

// /jump answers 302 with a small page; /target answers the final body.
class RedirectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Route("/jump", [this](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", server_.Url("/target"));
      response.set_content("<a href=\"" + server_.Url("/target") + "\">moved</a>", "text/html");
    });
    server_.Route("/target", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("final", "text/plain");
    });
    server_.Route("/to-file", [](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", "file:///etc/hostname");
      response.set_content("moved", "text/plain");
    });
    ASSERT_GT(ftp_.Port(), 0);
    server_.Route("/to-ftp", [this](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", "ftp://127.0.0.1:" + std::to_string(ftp_.Port()) + "/x");
    });
    ASSERT_TRUE(server_.Start());
  }
  test::SilentPort ftp_;  // would take an FTP connection, if one were ever made
  LocalHttpServer server_;
};

TEST_F(RedirectTest, NoRedirectGivesTheRedirectPageAndItsLocation) {
  std::string headers;
  int status = 0;
  ByteSet body = RequestObjectFetch(server_.Url("/jump"),
                                    {.responseHeaders = &headers, .statusCode = &status, .noRedirect = true});
  EXPECT_EQ(status, 302);
  EXPECT_EQ(TextFromBytes(body), "<a href=\"" + server_.Url("/target") + "\">moved</a>");
  EXPECT_EQ(TextBetween(headers, "Location: ", "\r\n"), server_.Url("/target"));
  EXPECT_EQ(headers.find("HTTP/1.1"), std::string::npos) << "the status line is not a header line";
  EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(RedirectTest, RedirectsAreFollowedByDefault) {
  std::string headers;
  int status = 0;
  ByteSet body = RequestObjectFetch(server_.Url("/jump"), {.responseHeaders = &headers, .statusCode = &status});
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, Bytes("final"));
  EXPECT_EQ(headers.find("Location: "), std::string::npos);
  ASSERT_EQ(server_.Requests().size(), 2u);
  EXPECT_EQ(server_.Requests()[1].target, "/target");
}

TEST_F(RedirectTest, OtherSchemesAreNeverFetched) {
  for (const std::string url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "no url"}) {
    std::string headers = "untouched";
    int status = -1;
    std::string cookies = "untouched";
    ByteSet body = RequestObjectFetch(url, {.returnedCookies = &cookies, .responseHeaders = &headers,
                                            .statusCode = &status});
    EXPECT_TRUE(body.empty()) << url;
    EXPECT_EQ(status, 0) << url;
    EXPECT_EQ(headers, "") << url;
    EXPECT_EQ(cookies, "") << url;
  }
  // A redirect to a file address fails like any failed request; the file is not read.
  std::string headers;
  int status = -1;
  ByteSet body = RequestObjectFetch(server_.Url("/to-file"), {.responseHeaders = &headers, .statusCode = &status});
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(headers, "");
  // Nor is a redirect to another scheme libcurl knows followed: the target is never contacted.
  body = RequestObjectFetch(server_.Url("/to-ftp"), {.statusCode = &status, .timeoutSeconds = 1});
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(ftp_.WasContacted());
  // With redirects off the 302 itself is the answer.
  body = RequestObjectFetch(server_.Url("/to-file"), {.statusCode = &status, .noRedirect = true});
  EXPECT_EQ(status, 302);
  EXPECT_EQ(body, Bytes("moved"));
}

// /cookies sets two cookies in both letter cases; /none sets none; /delete deletes c.
class CookieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Route("/cookies", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Set-Cookie", "a=1; Path=/; HttpOnly");
      response.set_header("set-cookie", "b=2");
      response.set_content("c", "text/plain");
    });
    server_.Route("/none", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("n", "text/plain");
    });
    server_.Route("/delete", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("SET-COOKIE", "c=deleted; expires=Thu, 01 Jan 1970 00:00:00 GMT");
      response.set_content("d", "text/plain");
    });
    ASSERT_TRUE(server_.Start());
  }
  LocalHttpServer server_;
};

TEST_F(CookieTest, SetCookieInAnyLetterCase) {
  std::string cookies;
  std::string headers;
  RequestObjectFetch(server_.Url("/cookies"), {.returnedCookies = &cookies, .responseHeaders = &headers});
  EXPECT_EQ(cookies, "a=1; b=2");
  EXPECT_NE(headers.find("Set-Cookie: a=1; Path=/; HttpOnly\r\n"), std::string::npos) << headers;
  EXPECT_NE(headers.find("Set-Cookie: b=2\r\n"), std::string::npos) << headers;
  EXPECT_EQ(headers.find("set-cookie"), std::string::npos);

  cookies = "stale";
  RequestObjectFetch(server_.Url("/none"), {.returnedCookies = &cookies});
  EXPECT_EQ(cookies, "");
}

TEST_F(CookieTest, SuppliedCookiesAreSentAndMerged) {
  std::string send = "a=0; c=3";
  std::string returned;
  RequestObjectFetch(server_.Url("/cookies"), {.sendCookies = &send, .returnedCookies = &returned});
  EXPECT_EQ(server_.Last().Value("Cookie"), "a=0; c=3");
  EXPECT_EQ(returned, "a=1; b=2; c=3");
  EXPECT_EQ(send, "a=1; b=2; c=3");

  // A cookie the server deleted leaves both texts.
  RequestObjectFetch(server_.Url("/delete"), {.sendCookies = &send, .returnedCookies = &returned});
  EXPECT_EQ(returned, "a=1; b=2");
  EXPECT_EQ(send, "a=1; b=2");

  // Supplied but empty: no Cookie header, merging still applies.
  std::string empty;
  RequestObjectFetch(server_.Url("/cookies"), {.sendCookies = &empty, .returnedCookies = &returned});
  EXPECT_TRUE(server_.Last().Values("Cookie").empty());
  EXPECT_EQ(empty, "a=1; b=2");

  // Merging switched off: the caller's text stays as it was.
  std::string kept = "z=9";
  RequestObjectFetch(server_.Url("/cookies"),
                     {.sendCookies = &kept, .returnedCookies = &returned, .mergeCookies = false});
  EXPECT_EQ(kept, "z=9");
  EXPECT_EQ(returned, "a=1; b=2");
}

TEST(FetchRequestObject, ReusedObjectKeepsItsCookiesAndConnectionFreshObjectsKeepNothing) {
  LocalHttpServer server;
  server.Route("/login", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Set-Cookie", "session=s1; Path=/");
    response.set_content("in", "text/plain");
  });
  server.Route("/page", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("page", "text/plain");
  });
  ASSERT_TRUE(server.Start());

  RequestObject object;
  RequestObjectFetch(server.Url("/login"), {.requestObject = &object});
  int firstPort = server.Last().remotePort;
  ByteSet body = RequestObjectFetch(server.Url("/page"), {.requestObject = &object});
  EXPECT_EQ(body, Bytes("page"));
  EXPECT_EQ(server.Last().Value("Cookie"), "session=s1");
  EXPECT_EQ(server.Last().remotePort, firstPort) << "the connection is reused";

  RequestObjectFetch(server.Url("/login"));
  RequestObjectFetch(server.Url("/page"));
  EXPECT_TRUE(server.Last().Values("Cookie").empty());
}

TEST(FetchTimeouts, TheTimeoutRuleOnTheObject) {
  LocalHttpServer server;
  server.Route(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("t", "text/plain");
  });
  ASSERT_TRUE(server.Start());
  struct TimeoutCase {
    std::optional<int> seconds;
    int expectedMs;
  };
  const TimeoutCase cases[] = {{{}, 15000}, {0, 15000}, {-5, 15000}, {1, 1000}, {30, 30000}};
  for (const TimeoutCase& c : cases) {
    RequestObject object;
    RequestObjectFetch(server.Url("/"), {.timeoutSeconds = c.seconds, .requestObject = &object});
    RequestObject::Timeouts t = object.CurrentTimeouts();
    EXPECT_EQ(t.resolveMs, c.expectedMs);
    EXPECT_EQ(t.connectMs, c.expectedMs);
    EXPECT_EQ(t.sendMs, c.expectedMs);
    EXPECT_EQ(t.receiveMs, c.expectedMs);
  }
  // -1 keeps what the object had: its own defaults, or what an earlier call set.
  RequestObject object;
  RequestObjectFetch(server.Url("/"), {.timeoutSeconds = -1, .requestObject = &object});
  RequestObject::Timeouts t = object.CurrentTimeouts();
  EXPECT_EQ(t.resolveMs, RequestObject::kDefaultResolveMs);
  EXPECT_EQ(t.connectMs, RequestObject::kDefaultConnectMs);
  EXPECT_EQ(t.sendMs, RequestObject::kDefaultSendMs);
  EXPECT_EQ(t.receiveMs, RequestObject::kDefaultReceiveMs);
  RequestObjectFetch(server.Url("/"), {.timeoutSeconds = 7, .requestObject = &object});
  RequestObjectFetch(server.Url("/"), {.timeoutSeconds = -1, .requestObject = &object});
  EXPECT_EQ(object.CurrentTimeouts().receiveMs, 7000);
}

TEST(FetchTimeouts, StallingServerEndsAsAFailedRequest) {
  test::SilentPort silent;
  ASSERT_GT(silent.Port(), 0);
  std::string headers = "x";
  int status = -1;
  auto start = std::chrono::steady_clock::now();
  ByteSet body = RequestObjectFetch("http://127.0.0.1:" + std::to_string(silent.Port()) + "/",
                                    {.responseHeaders = &headers, .statusCode = &status, .timeoutSeconds = 1});
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(headers, "");
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST(FetchTimeouts, RefusedPortFailsAtOnce) {
  test::RefusingPort refusing;
  ASSERT_GT(refusing.Port(), 0);
  int status = -1;
  ByteSet body =
      RequestObjectFetch("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/", {.statusCode = &status});
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(status, 0);
}

TEST(FetchProxy, AbsoluteFormRequestLineAndBasicProxyCredentials) {
  LocalHttpServer proxy;
  proxy.AnswerEverything([](const httplib::Request& request, httplib::Response& response) {
    if (request.method == "CONNECT") {
      response.status = 403;
      return;
    }
    response.set_content("via proxy", "text/plain");
  });
  ASSERT_TRUE(proxy.Start());
  const std::string proxyText = "127.0.0.1:" + std::to_string(proxy.Port());
  // The target port is never contacted: the proxy answers.
  const std::string target = "http://127.0.0.1:9/video/?id=1";

  ByteSet body = RequestObjectFetch(target, {.proxy = proxyText, .proxyUser = std::string("user"),
                                             .proxyPassword = std::string("pa:ss")});
  EXPECT_EQ(body, Bytes("via proxy"));
  test::RecordedRequest got = proxy.Last();
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.target, target);
  EXPECT_EQ(got.Value("Proxy-Authorization"), "Basic " + Base64Encode(std::string("user:pa:ss")));

  // Another auth mode, or no user: no proxy credentials are sent.
  RequestObjectFetch(target, {.proxy = proxyText, .proxyUser = std::string("user"),
                              .proxyPassword = std::string("p"), .proxyAuthMode = 2});
  EXPECT_TRUE(proxy.Last().Values("Proxy-Authorization").empty());
  RequestObjectFetch(target, {.proxy = proxyText, .proxyPassword = std::string("p")});
  EXPECT_TRUE(proxy.Last().Values("Proxy-Authorization").empty());

  // An https address goes through a tunnel the proxy is asked to open; a refused tunnel is a failed request.
  int status = -1;
  body = RequestObjectFetch("https://127.0.0.1:9/secure", {.statusCode = &status, .proxy = proxyText,
                                                           .proxyUser = std::string("u"),
                                                           .proxyPassword = std::string("p")});
  EXPECT_EQ(proxy.Last().method, "CONNECT");
  EXPECT_EQ(proxy.Last().target, "127.0.0.1:9");
  EXPECT_EQ(proxy.Last().Value("Proxy-Authorization"), "Basic " + Base64Encode(std::string("u:p")));
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(status, 0);
}

TEST(FetchTls, UntrustedCertificateRejectedTestAuthorityAccepted) {
  test::TestCertificates certificates;
  ASSERT_TRUE(certificates.Ok());
  LocalHttpServer server(std::make_unique<httplib::SSLServer>(certificates.CertificatePath().c_str(),
                                                              certificates.KeyPath().c_str()));
  server.Route(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secret", "text/plain");
  });
  ASSERT_TRUE(server.Start());

  int status = -1;
  EXPECT_TRUE(RequestObjectFetch(server.Url("/"), {.statusCode = &status}).empty());
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(server.Requests().empty());

  SetTestCertificateAuthority(certificates.AuthorityPath());
  EXPECT_EQ(RequestObjectFetch(server.Url("/"), {.statusCode = &status}), Bytes("secret"));
  EXPECT_EQ(status, 200);
  RequestObject object;
  EXPECT_EQ(RequestObjectFetch(server.Url("/"), {.requestObject = &object}), Bytes("secret"));

  // Taking the setting back restores the system's authorities, also on an object that trusted the test one.
  SetTestCertificateAuthority("");
  EXPECT_TRUE(RequestObjectFetch(server.Url("/"), {.statusCode = &status, .requestObject = &object}).empty());
  EXPECT_EQ(status, 0);
}

TEST(FetchBody, LargeBodyArrivesWholeAndABrokenOneFails) {
  LocalHttpServer server;
  const std::size_t size = 8 * 1024 * 1024 + 13;
  server.Route("/big", [size](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(size, "application/octet-stream",
                                  [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    std::string chunk(std::min<std::size_t>(length, 65536), '\0');
                                    for (std::size_t i = 0; i < chunk.size(); ++i) {
                                      chunk[i] = static_cast<char>((offset + i) % 251);
                                    }
                                    return sink.write(chunk.data(), chunk.size());
                                  });
  });
  server.Route("/broken", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(100000, "application/octet-stream",
                                  [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset > 0) return false;
                                    std::string half(50000, 'x');
                                    return sink.write(half.data(), half.size());
                                  });
  });
  ASSERT_TRUE(server.Start());
  ByteSet body = RequestObjectFetch(server.Url("/big"));
  ASSERT_EQ(body.size(), size);
  bool intact = true;
  for (std::size_t i = 0; i < body.size(); ++i) intact = intact && body[i] == i % 251;
  EXPECT_TRUE(intact);

  int status = -1;
  EXPECT_TRUE(RequestObjectFetch(server.Url("/broken"), {.statusCode = &status}).empty());
  EXPECT_EQ(status, 0);
}

// Records what a streamed response brought; refuses the body of a status outside refuseOutside, and breaks off
// after breakAfter bytes.
class RecordingSink : public ResponseSink {
 public:
  void Headers(const Text& block) override { lastBlock = block; }
  bool Begin(int status, std::int64_t contentLength) override {
    begins.push_back({status, contentLength});
    blockAtBegin = lastBlock;
    return status >= 200 && status <= 299;
  }
  bool Write(const std::uint8_t* data, std::size_t size) override {
    ++pieces;
    body.insert(body.end(), data, data + size);
    return body.size() < breakAfter;
  }
  std::vector<std::pair<int, std::int64_t>> begins;
  Text lastBlock;
  Text blockAtBegin;  // the header block the sink had when Begin came
  ByteSet body;
  int pieces = 0;
  std::size_t breakAfter = SIZE_MAX;
};

// A body given to a sink arrives whole in pieces and is not returned; a body the sink refuses is never read, and one
// it breaks off fails the request.
TEST(FetchSink, StreamsRefusesAndBreaksOff) {
  std::string large(3 << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 + i / 7);
  LocalHttpServer server;
  server.Route("/large", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(large, "video/mp4");
  });
  server.Route("/missing", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("not here", "text/html");
  });
  ASSERT_TRUE(server.Start());

  RecordingSink whole;
  int status = 0;
  EXPECT_TRUE(RequestObjectFetch(server.Url("/large"), {.statusCode = &status, .sink = &whole}).empty());
  EXPECT_EQ(status, 200);
  EXPECT_EQ(whole.begins, (std::vector<std::pair<int, std::int64_t>>{{200, static_cast<std::int64_t>(large.size())}}));
  EXPECT_TRUE(whole.body == Bytes(large));
  EXPECT_GT(whole.pieces, 1);

  RecordingSink refused;
  Text headers;
  EXPECT_TRUE(RequestObjectFetch(server.Url("/missing"),
                                 {.responseHeaders = &headers, .statusCode = &status, .sink = &refused})
                  .empty());
  EXPECT_EQ(status, 404);
  EXPECT_NE(headers.find("Content-Length: 8"), Text::npos);
  EXPECT_EQ(refused.pieces, 0);
  EXPECT_EQ(refused.blockAtBegin.rfind("HTTP/1.1 404 ", 0), 0u) << refused.blockAtBegin;
  EXPECT_NE(refused.blockAtBegin.find("Content-Length: 8\r\n"), Text::npos);

  RecordingSink broken;
  broken.breakAfter = 1;
  RequestObjectFetch(server.Url("/large"), {.statusCode = &status, .sink = &broken});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(broken.pieces, 1);
}

// A headers-only request returns while the server still holds the body back: the body is never waited for.
TEST(FetchSink, HeadersOnlyNeverWaitsForTheBody) {
  std::promise<void> answered;
  std::shared_future<void> letGo = answered.get_future().share();
  LocalHttpServer server;
  server.Route("/held", [letGo](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(1 << 20, "video/mp4",
                                  [letGo](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    letGo.wait();
                                    std::string piece(std::min<std::size_t>(65536, (1 << 20) - offset), 'v');
                                    sink.write(piece.data(), piece.size());
                                    return true;
                                  });
  });
  ASSERT_TRUE(server.Start());
  HeadersOnlySink headersOnly;
  int status = 0;
  Text headers;
  ByteSet body = RequestObjectFetch(server.Url("/held"),
                                    {.responseHeaders = &headers, .statusCode = &status, .noRedirect = true,
                                     .sink = &headersOnly});
  answered.set_value();
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(body.empty());
  EXPECT_NE(headers.find("Content-Length: 1048576"), Text::npos);
}

// The fault names what the network did, so that a caller can tell a failure worth another try from one that is not.
TEST(FetchFault, NamesWhatTheNetworkDid) {
  LocalHttpServer server;
  server.Route("/whole", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("whole", "text/plain");
  });
  server.Route("/missing", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("not here", "text/plain");
  });
  server.Route("/cut", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(100000, "application/octet-stream",
                                  [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset > 0) return false;
                                    std::string half(50000, 'x');
                                    return sink.write(half.data(), half.size());
                                  });
  });
  ASSERT_TRUE(server.Start());
  test::RefusingPort refusing;
  test::ResettingPort resetting;
  test::SilentPort silent;
  const auto at = [](int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; };
  RecordingSink refusesPieces;
  refusesPieces.breakAfter = 1;
  struct Case {
    const char* name;
    std::string url;
    int timeoutSeconds;
    ResponseSink* sink;
    TransferFault expected;
  };
  const Case cases[] = {
      {"a whole answer", server.Url("/whole"), 0, nullptr, TransferFault::kNone},
      {"a whole 404 answer", server.Url("/missing"), 0, nullptr, TransferFault::kNone},
      {"a refused connection", at(refusing.Port()), 0, nullptr, TransferFault::kNoConnection},
      {"a reset connection", at(resetting.Port()), 0, nullptr, TransferFault::kReset},
      {"a body cut off", server.Url("/cut"), 0, nullptr, TransferFault::kCut},
      {"a server that never answers", at(silent.Port()), 1, nullptr, TransferFault::kTimedOut},
      {"a piece the sink refused", server.Url("/whole"), 0, &refusesPieces, TransferFault::kOther},
  };
  for (const Case& c : cases) {
    // Starts at a value the call must overwrite.
    TransferFault fault = c.expected == TransferFault::kNone ? TransferFault::kOther : TransferFault::kNone;
    RequestObjectFetch(c.url, {.timeoutSeconds = c.timeoutSeconds, .sink = c.sink, .fault = &fault});
    EXPECT_EQ(static_cast<int>(fault), static_cast<int>(c.expected)) << c.name;
  }
}

// A cancel flag set from another thread breaks off a body the server holds back, within about a second.
TEST(FetchFault, CancelBreaksOffABodyThatStalls) {
  std::promise<void> firstPieceSent;
  std::promise<void> answered;
  std::shared_future<void> letGo = answered.get_future().share();
  LocalHttpServer server;
  server.Route("/held", [&firstPieceSent, letGo](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(1 << 20, "video/mp4",
                                  [&firstPieceSent, letGo](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset > 0) {
                                      letGo.wait();
                                      return false;
                                    }
                                    std::string piece(65536, 'v');
                                    const bool sent = sink.write(piece.data(), piece.size());
                                    firstPieceSent.set_value();
                                    return sent;
                                  });
  });
  ASSERT_TRUE(server.Start());
  std::atomic<bool> cancel{false};
  auto fetch = std::async(std::launch::async, [&] {
    TransferFault fault = TransferFault::kNone;
    RequestObjectFetch(server.Url("/held"), {.cancel = &cancel, .fault = &fault});
    return fault;
  });
  const bool sent = firstPieceSent.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  cancel = true;
  const bool endedInTime = fetch.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  answered.set_value();
  EXPECT_TRUE(sent);
  EXPECT_TRUE(endedInTime);
  EXPECT_EQ(static_cast<int>(fetch.get()), static_cast<int>(TransferFault::kCancelled));
}

}  // namespace
}  // namespace tavrimo
