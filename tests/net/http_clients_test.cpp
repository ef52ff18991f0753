// What the two HTTP clients (RequestObjectFetch and WinHttpSession) do alike, run for both against local servers on
// 127.0.0.1. Each client's own rules (its default header table, how it reports a failure) stay in its own test file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "local_http_server.h"
#include "net/request_object_fetch.h"
#include "net/win_http_session.h"
#include "platform/http/http_platform.h"
#include "util/text_utils.h"

namespace tavrimo {
namespace {

using test::Bytes;
using test::LocalHttpServer;

// What a shared case asks of a client.
struct Call {
  HttpMethod method = HttpMethod::kGet;
  // Unset means no body text is handed to the client, which is not the same as leaving out the
  // length: a POST without it still sends Content-Length 0.
  std::optional<Text> textBody{};
  // Read and written: the text goes out as the Cookie header, and unless merging is off the client
  // writes the merged cookies back into the same string. The caller's string must outlive the
  // call.
  Text* sendCookies = nullptr;
  // The optionals are passed on as they are, so an unset one leaves the choice to the client. A
  // case sets only what it is about, and the rest runs with the client's own defaults.
  std::optional<bool> mergeCookies{};
  std::optional<bool> noRedirect{};
  std::optional<Text> proxy{}, proxyUser{}, proxyPassword{};
  std::optional<int> timeoutSeconds{};
};

// What came back, in one shape for both clients. The texts start as kUnwritten, so that a success that leaves one
// alone shows.
constexpr char kUnwritten[] = "unwritten";
struct Answer {
  int status = 0;  // the HTTP status; 0 when the request failed
  ByteSet body;    // the body bytes as they arrived
  Text headers{kUnwritten};  // the response header lines
  Text returnedCookies{kUnwritten};
};

// Maps a Call onto RequestObjectFetch, whose body is the return value while everything else comes
// back through pointers into the local answer. Designated initializers must follow the order in
// which the target's fields are declared, so this list and the one in SessionClient are ordered
// differently.
struct FetchClient {
  static Answer Run(const Text& url, const Call& call) {
    Answer answer;
    answer.body = RequestObjectFetch(url, {.method = call.method,
                                           .textBody = call.textBody,
                                           .sendCookies = call.sendCookies,
                                           .returnedCookies = &answer.returnedCookies,
                                           .responseHeaders = &answer.headers,
                                           .statusCode = &answer.status,
                                           .noRedirect = call.noRedirect,
                                           .proxy = call.proxy,
                                           .timeoutSeconds = call.timeoutSeconds,
                                           .proxyUser = call.proxyUser,
                                           .proxyPassword = call.proxyPassword,
                                           .mergeCookies = call.mergeCookies});
    return answer;
  }
};

// Maps a Call onto WinHttpSession. The returned text is ignored: the raw bytes are taken through
// responseBytes, so that bodies compare byte for byte with those of the other client. The status
// arrives only as text and has to be turned into a number.
struct SessionClient {
  static Answer Run(const Text& url, const Call& call) {
    Answer answer;
    Text statusText;
    WinHttpSession(url, {.method = call.method,
                         .textBody = call.textBody,
                         .sendCookies = call.sendCookies,
                         .returnedCookies = &answer.returnedCookies,
                         .responseHeaders = &answer.headers,
                         .noRedirect = call.noRedirect,
                         .proxy = call.proxy,
                         .proxyUser = call.proxyUser,
                         .proxyPassword = call.proxyPassword,
                         .timeoutSeconds = call.timeoutSeconds,
                         .statusText = &statusText,
                         .responseBytes = &answer.body,
                         .mergeCookies = call.mergeCookies});
    // "200 OK" and the like; the numbered error texts (700 and up) are failures.
    const int number = std::atoi(statusText.c_str());
    // atoi reads the leading digits and gives 0 when there are none. So "200 OK" becomes 200, a
    // text starting with 700 or more becomes 0, and an empty text is 0 as well, which matches how
    // FetchClient reports a failure.
    answer.status = number < 700 ? number : 0;
    return answer;
  }
};

// The fixture holds no state; it only forwards to the client under test. Its base depends on the
// type parameter, so the test bodies must write this->Run for the name to be found.
template <typename Client>
class HttpClientTest : public ::testing::Test {
 protected:
  static Answer Run(const Text& url, const Call& call = {}) { return Client::Run(url, call); }
};

// GoogleTest calls GetName for each type in the list and uses the result as the suite's suffix, so
// a failure names the client instead of an index.
class ClientNames {
 public:
  template <typename Client>
  static std::string GetName(int) {
    // Whatever is not FetchClient is called WinHttpSession, so a third type added to Clients needs
    // a branch of its own here.
    return std::is_same_v<Client, FetchClient> ? "RequestObjectFetch" : "WinHttpSession";
  }
};

using Clients = ::testing::Types<FetchClient, SessionClient>;
// This has to stand before the first TYPED_TEST of the suite. Every test below is then built and
// run once for each type in Clients.
TYPED_TEST_SUITE(HttpClientTest, Clients, ClientNames);

// A server that answers every request, whatever its method and target, with "ok".
void AnswerOk(LocalHttpServer& server) {
  server.AnswerEverything([](const httplib::Request&, httplib::Response& response) {
    response.set_content("ok", "text/plain");
  });
}

TYPED_TEST(HttpClientTest, NoPathIsSlashAndTheQueryGoesWhole) {
  LocalHttpServer server;
  AnswerOk(server);
  ASSERT_TRUE(server.Start());
  // The root has no trailing slash, so the case with an empty path really asks for an address that
  // ends at the port.
  const std::string root = "http://127.0.0.1:" + std::to_string(server.Port());
  const struct {
    std::string path;
    // What the server must see on the request line. Escapes have to pass untouched: %2B must not
    // turn into a plus sign or into %252B, or a signed query would no longer match its signature.
    std::string target;
  } cases[] = {
      {"", "/"},
      {"?a=1", "/?a=1"},
      {"/aweme/v1/list/?user_id=7&count=21&_signature=ab%2Bc#frag",
       "/aweme/v1/list/?user_id=7&count=21&_signature=ab%2Bc"},  // the fragment stays behind
      {"/web/api/v2/aweme/post/?user_id=1&count=21&_signature=x.y",
       "/web/api/v2/aweme/post/?user_id=1&count=21&_signature=x.y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(this->Run(root + c.path).status, 200) << c.path;
    // Last() is the most recent request, so it has to be checked before the next round of the loop
    // sends another.
    EXPECT_EQ(server.Last().target, c.target) << c.path;
  }
}

TYPED_TEST(HttpClientTest, MethodsTravelAsAsked) {
  LocalHttpServer server;
  AnswerOk(server);
  ASSERT_TRUE(server.Start());
  const struct {
    HttpMethod method;
    const char* expected;
  } cases[] = {
      {HttpMethod::kGet, "GET"},
      {HttpMethod::kPost, "POST"},
      {HttpMethod::kHead, "HEAD"},
      {HttpMethod::kPut, "PUT"},
      {HttpMethod::kOptions, "OPTIONS"},
      {HttpMethod::kDelete, "DELETE"},
      {HttpMethod::kTrace, "TRACE"},
      {HttpMethod::kConnect, "CONNECT"},
      // A value cast from outside the list travels as GET.
      {static_cast<HttpMethod>(8), "GET"},
      {static_cast<HttpMethod>(9), "GET"},
      {static_cast<HttpMethod>(-1), "GET"},
      {static_cast<HttpMethod>(-3), "GET"},
  };
  for (const auto& c : cases) {
    // For the values outside the list the trace only says GET, which is why the method check below
    // also prints the number.
    SCOPED_TRACE(c.expected);
    const Answer answer = this->Run(server.Url("/m"), {.method = c.method});
    EXPECT_EQ(server.Last().method, c.expected) << static_cast<int>(c.method);
    EXPECT_EQ(answer.status, 200);
    // The handler sets "ok" for every method, but an answer to HEAD carries no body, so there the
    // client must return nothing and still report 200.
    EXPECT_EQ(answer.body, c.method == HttpMethod::kHead ? ByteSet{} : Bytes("ok"));
  }
  this->Run(server.Url("/m"));
  EXPECT_EQ(server.Last().method, "GET") << "the default";
}

TYPED_TEST(HttpClientTest, TextBodiesTravelAsTheyAre) {
  LocalHttpServer server;  // routed, so that the body is read before the request is recorded
  server.Route(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("ok", "text/plain");
  });
  ASSERT_TRUE(server.Start());
  for (const std::string body : {"a=1&b=2", "q=中文"}) {
    this->Run(server.Url("/m"), {.method = HttpMethod::kPost, .textBody = body});
    // size() counts bytes, not characters: in UTF-8 "q=中文" is 2 + 3 + 3 = 8 bytes, so
    // Content-Length must be 8. A client that converted the text or counted characters would fail
    // here.
    EXPECT_EQ(server.Last().body, body);
    EXPECT_EQ(server.Last().Value("Content-Length"), std::to_string(body.size()));
  }
  this->Run(server.Url("/m"), {.method = HttpMethod::kPost});
  EXPECT_EQ(server.Last().Value("Content-Length"), "0") << "an empty POST still says how long it is";
}

// /jump answers 302 with a small page; /target answers the final body; /to-file and /to-ftp send the client to a
// scheme it must not follow.
class RedirectServer {
 public:
  // The handlers capture this, so the object must stay where it was built. They ask for the
  // address when a request arrives, not here, because the server has not been started yet.
  RedirectServer() {
    server.Route("/jump", [this](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", server.Url("/target"));
      response.set_content(JumpPage(), "text/html");
    });
    server.Route("/target", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("final", "text/plain");
    });
    server.Route("/to-file", [](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      // A file that commonly exists on Linux, so a client that followed the redirect would come
      // back with content instead of an empty body.
      response.set_header("Location", "file:///etc/hostname");
      response.set_content("moved", "text/plain");
    });
    server.Route("/to-ftp", [this](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", "ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/x");
    });
  }
  std::string JumpPage() const { return "<a href=\"" + server.Url("/target") + "\">moved</a>"; }

  // Declared before server and therefore destroyed after it, since the /to-ftp handler reads this
  // port.
  test::SilentPort ftp;  // would take an FTP connection, if one were ever made
  LocalHttpServer server;
};

TYPED_TEST(HttpClientTest, RedirectsAreFollowedUnlessSwitchedOff) {
  RedirectServer redirects;
  ASSERT_TRUE(redirects.server.Start());
  LocalHttpServer& server = redirects.server;

  Answer answer = this->Run(server.Url("/jump"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, Bytes("final"));
  EXPECT_EQ(answer.headers.find("Location: "), Text::npos) << "the final answer's headers";
  // One request for /jump and one for /target. The assertion stops the test before the index below
  // could run past the end.
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[1].target, "/target");

  answer = this->Run(server.Url("/jump"), {.noRedirect = true});
  EXPECT_EQ(answer.status, 302);
  EXPECT_EQ(answer.body, Bytes(redirects.JumpPage()));
  // The leading line break ties the match to the start of a header line, so a longer name that
  // merely ends in "Location" cannot match.
  EXPECT_EQ(TextBetween(answer.headers, "\r\nLocation: ", "\r\n"), server.Url("/target")) << answer.headers;
  // The first call made two requests, so an unfollowed redirect makes three; a followed one would
  // make four.
  EXPECT_EQ(server.Requests().size(), 3u) << "one request more, and no second one";
}

TYPED_TEST(HttpClientTest, OtherSchemesAreNeverFetched) {
  RedirectServer redirects;
  // Without an open port the later check that nobody made contact would prove nothing.
  ASSERT_GT(redirects.ftp.Port(), 0);
  ASSERT_TRUE(redirects.server.Start());
  LocalHttpServer& server = redirects.server;
  for (const std::string url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "no url", ""}) {
    const Answer answer = this->Run(url);
    EXPECT_EQ(answer.status, 0) << url;
    EXPECT_TRUE(answer.body.empty()) << url;
  }
  // A redirect to a file or FTP address fails like any failed request: the file is not read, the FTP server never
  // contacted.
  for (const std::string path : {"/to-file", "/to-ftp"}) {
    // The FTP port accepts and stays silent, so a client that did go there would hang; one second
    // keeps such a failure short.
    const Answer answer = this->Run(server.Url(path), {.timeoutSeconds = 1});
    EXPECT_EQ(answer.status, 0) << path;
    EXPECT_TRUE(answer.body.empty()) << path;
  }
  EXPECT_FALSE(redirects.ftp.WasContacted());
  // With redirects off the 302 itself is the answer.
  const Answer answer = this->Run(server.Url("/to-file"), {.noRedirect = true});
  EXPECT_EQ(answer.status, 302);
  EXPECT_EQ(answer.body, Bytes("moved"));
}

// /cookies sets two cookies in two letter cases of the header name; /none sets none; /delete deletes c by an
// expiry in the past and d by Max-Age=0.
class CookieServer {
 public:
  CookieServer() {
    server.Route("/cookies", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Set-Cookie", "a=1; Path=/; HttpOnly");
      // httplib's set_header adds a line and does not replace one, and it sends the name as
      // written, so the client receives two separate cookie headers.
      response.set_header("set-cookie", "b=2");
      response.set_content("c", "text/plain");
    });
    server.Route("/none", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("n", "text/plain");
    });
    server.Route("/delete", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("SET-COOKIE", "c=deleted; expires=Thu, 01 Jan 1970 00:00:00 GMT");
      response.set_header("SeT-CoOkIe", "d=deleted; Max-Age=0");
      response.set_content("d", "text/plain");
    });
  }
  LocalHttpServer server;
};

TYPED_TEST(HttpClientTest, SetCookieInAnyLetterCaseIsGathered) {
  CookieServer cookies;
  ASSERT_TRUE(cookies.server.Start());
  Answer answer = this->Run(cookies.server.Url("/cookies"));
  EXPECT_EQ(answer.returnedCookies, "a=1; b=2");
  // The header text keeps each cookie line whole, attributes included, but with the name rewritten
  // to the one spelling "Set-Cookie". The returned cookies above hold only the name=value pairs.
  EXPECT_NE(answer.headers.find("Set-Cookie: a=1; Path=/; HttpOnly\r\n"), Text::npos) << answer.headers;
  EXPECT_NE(answer.headers.find("Set-Cookie: b=2\r\n"), Text::npos) << answer.headers;
  EXPECT_EQ(answer.headers.find("set-cookie"), Text::npos);
  answer = this->Run(cookies.server.Url("/delete"));
  EXPECT_EQ(answer.headers.find("SET-COOKIE"), Text::npos);
  EXPECT_EQ(answer.headers.find("SeT-CoOkIe"), Text::npos);
  EXPECT_EQ(answer.returnedCookies, "c=deleted; d=deleted");  // with nothing supplied, deletions are listed too

  answer = this->Run(cookies.server.Url("/none"));
  // The answer's text starts as kUnwritten, so this passes only if the client clears it when no
  // cookie came.
  EXPECT_EQ(answer.returnedCookies, "");
}

TYPED_TEST(HttpClientTest, SuppliedCookiesAreSentAndMerged) {
  CookieServer cookies;
  ASSERT_TRUE(cookies.server.Start());
  LocalHttpServer& server = cookies.server;
  std::string send = "a=0; c=3; d=4; keep=5";
  // The server sets a and b: a=1 replaces the supplied a=0, b=2 joins, and c, d and keep stay. The
  // merged text must appear both in the returned cookies and in send.
  Answer answer = this->Run(server.Url("/cookies"), {.sendCookies = &send});
  EXPECT_EQ(server.Last().Value("Cookie"), "a=0; c=3; d=4; keep=5");
  EXPECT_EQ(answer.returnedCookies, "a=1; b=2; c=3; d=4; keep=5");
  EXPECT_EQ(send, "a=1; b=2; c=3; d=4; keep=5");

  // Cookies the server deleted, by either form, leave both texts.
  answer = this->Run(server.Url("/delete"), {.sendCookies = &send});
  EXPECT_EQ(answer.returnedCookies, "a=1; b=2; keep=5");
  EXPECT_EQ(send, "a=1; b=2; keep=5");

  // Supplied but empty: no Cookie header, merging still applies.
  std::string empty;
  this->Run(server.Url("/cookies"), {.sendCookies = &empty});
  // Values lists every header of that name, so an empty list shows that the header was left out
  // and not merely sent with an empty value.
  EXPECT_TRUE(server.Last().Values("Cookie").empty());
  EXPECT_EQ(empty, "a=1; b=2");

  // Merging switched off: the caller's text stays as it was.
  std::string kept = "z=9";
  answer = this->Run(server.Url("/cookies"), {.sendCookies = &kept, .mergeCookies = false});
  EXPECT_EQ(server.Last().Value("Cookie"), "z=9");
  EXPECT_EQ(kept, "z=9");
  // Without merging, the returned text lists just what the server set; the supplied z=9 is not in
  // it.
  EXPECT_EQ(answer.returnedCookies, "a=1; b=2");
}

TYPED_TEST(HttpClientTest, ProxyGetsTheAbsoluteAddressBasicCredentialsAndTunnels) {
  LocalHttpServer proxy;
  proxy.AnswerAsProxy();
  ASSERT_TRUE(proxy.Start());
  const std::string proxyText = "127.0.0.1:" + std::to_string(proxy.Port());
  // The target port is never contacted: the proxy answers.
  const std::string target = "http://127.0.0.1:9/video/?id=1";

  Answer answer = this->Run(target, {.proxy = proxyText, .proxyUser = std::string("user"),
                                     .proxyPassword = std::string("pa:ss")});
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, Bytes("via proxy"));
  EXPECT_EQ(proxy.Last().method, "GET");
  // A plain http request through a proxy carries the whole address on its request line, not only
  // the path.
  EXPECT_EQ(proxy.Last().target, target);
  // Basic credentials are split at the first colon, so the password may contain one: "user:pa:ss"
  // is the user "user" with the password "pa:ss".
  EXPECT_EQ(proxy.Last().Value("Proxy-Authorization"), "Basic " + Base64Encode(std::string("user:pa:ss")));

  // A password without a user: no proxy credentials.
  this->Run(target, {.proxy = proxyText, .proxyPassword = std::string("p")});
  EXPECT_TRUE(proxy.Last().Values("Proxy-Authorization").empty());

  // An https address goes through a tunnel the proxy is asked to open; a refused tunnel is a failed request.
  answer = this->Run("https://127.0.0.1:9/secure", {.proxy = proxyText, .proxyUser = std::string("u"),
                                                    .proxyPassword = std::string("p")});
  EXPECT_EQ(proxy.Last().method, "CONNECT");
  // The tunnel request names only host and port; the path /secure would travel inside the
  // encrypted connection and is not shown to the proxy.
  EXPECT_EQ(proxy.Last().target, "127.0.0.1:9");
  EXPECT_EQ(proxy.Last().Value("Proxy-Authorization"), "Basic " + Base64Encode(std::string("u:p")));
  EXPECT_EQ(answer.status, 0);
  EXPECT_TRUE(answer.body.empty());
}

TYPED_TEST(HttpClientTest, UntrustedCertificateRejectedTestAuthorityAccepted) {
  test::TestCertificates certificates;
  ASSERT_TRUE(certificates.Ok());
  // The server's certificate comes from an authority made for this test, which the system does not
  // know. The certificates object is declared first, so it outlives the server that uses its
  // files.
  LocalHttpServer server(std::make_unique<httplib::SSLServer>(certificates.CertificatePath().c_str(),
                                                              certificates.KeyPath().c_str()));
  server.Route(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("{\"aweme_list\":[]}", "application/json");
  });
  ASSERT_TRUE(server.Start());

  Answer answer = this->Run(server.Url("/"));
  EXPECT_EQ(answer.status, 0);
  EXPECT_TRUE(answer.body.empty());
  // The connection has to fail during the TLS handshake, before any HTTP request is sent.
  EXPECT_TRUE(server.Requests().empty());

  // The setting is not tied to one call: it holds for later requests too, so it has to be taken
  // back below or it would reach the tests that follow.
  SetTestCertificateAuthority(certificates.AuthorityPath());
  answer = this->Run(server.Url("/"));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, Bytes("{\"aweme_list\":[]}"));

  // Taking the setting back restores the system's authorities.
  SetTestCertificateAuthority("");
  answer = this->Run(server.Url("/"));
  EXPECT_EQ(answer.status, 0);
  // Only the middle call got through, so the count is still one after the last.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TYPED_TEST(HttpClientTest, RefusedAndSilentServersEndAsFailedRequests) {
  test::RefusingPort refusing;
  test::SilentPort silent;
  ASSERT_GT(refusing.Port(), 0);
  ASSERT_GT(silent.Port(), 0);
  auto start = std::chrono::steady_clock::now();
  Answer answer = this->Run("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/");
  EXPECT_EQ(answer.status, 0);
  EXPECT_TRUE(answer.body.empty());
  // The bound is wide on purpose: it tells a refusal from a client that waits out its time,
  // without failing on a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "a refusal ends at once";

  start = std::chrono::steady_clock::now();
  answer = this->Run("http://127.0.0.1:" + std::to_string(silent.Port()) + "/", {.timeoutSeconds = 1});
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(answer.status, 0);
  EXPECT_TRUE(answer.body.empty());
  // Slightly under the one second asked for, to allow for timer rounding. This lower bound shows
  // that the client really waited; the upper one shows that it used the caller's time-out.
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TYPED_TEST(HttpClientTest, LargeBodyArrivesWhole) {
  LocalHttpServer server;
  // 8 MiB is exactly 128 pieces of 65536 bytes; the extra 13 leave a short last piece, so a client
  // that drops the tail is caught.
  const std::size_t size = 8 * 1024 * 1024 + 13;
  server.Route("/big", [size](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(size, "application/octet-stream",
                                  [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    // httplib calls the provider again with a moved offset until
                                    // all is sent. length is what remains, so the piece is capped
                                    // at 64 KiB and the last one shrinks to 13 bytes.
                                    std::string chunk(std::min<std::size_t>(length, 65536), '\0');
                                    for (std::size_t i = 0; i < chunk.size(); ++i) {
                                      // 251 does not divide 65536, so the pattern differs at each
                                      // piece's start: byte 65536 is 25, not 0. A piece lost,
                                      // repeated or swapped therefore shows up as a wrong byte.
                                      chunk[i] = static_cast<char>((offset + i) % 251);
                                    }
                                    return sink.write(chunk.data(), chunk.size());
                                  });
  });
  ASSERT_TRUE(server.Start());
  const Answer answer = this->Run(server.Url("/big"));
  EXPECT_EQ(answer.status, 200);
  // The size must match before the loop indexes the body; a short one ends the test here.
  ASSERT_EQ(answer.body.size(), size);
  // size stands for "no difference found". The loop stops at the first wrong byte, so the test
  // reports one position instead of millions of failures.
  std::size_t firstWrong = size;
  for (std::size_t i = 0; i < size && firstWrong == size; ++i) {
    if (answer.body[i] != i % 251) firstWrong = i;
  }
  EXPECT_EQ(firstWrong, size) << "the first byte that differs";
}

}  // namespace
}  // namespace tavrimo
