// The WinHTTP session client's own rules against local servers on 127.0.0.1: its header table, numbered error texts,
// status texts, server credentials and character sets. What it does as the request-object client does is in
// http_clients_test.cpp.
#include "net/win_http_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "local_http_server.h"
#include "util/text_utils.h"
#include "platform/http/http_platform.h"
#include "platform/kernel/pending_events.h"

namespace tavrimo {
namespace {

using test::Bytes;
using test::LocalHttpServer;

// Expected when no User-Agent line is given in any letter case. The request-object client has a
// different default.
constexpr char kUserAgent[] = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";

// Gives each test a running server of its own that answers every path with "ok". The route is set
// before the start, and a failed start keeps the test body from running.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Route(".*", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("ok", "text/plain");
    });
    ASSERT_TRUE(server_.Start());
  }
  LocalHttpServer server_;
};

TEST_F(SessionTest, EveryOptionOmittedSendsTheFiveDefaultLines) {
  std::string status;
  // This client returns decoded text, where the request-object client returns bytes, and it
  // reports the status as a text with code and reason.
  EXPECT_EQ(WinHttpSession(server_.Url("/list"), {.statusText = &status}), "ok");
  EXPECT_EQ(status, "200 OK");
  test::RecordedRequest got = server_.Last();
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.Value("User-Agent"), kUserAgent);
  EXPECT_EQ(got.Value("Accept"), "text/html, application/xhtml+xml, */*");
  EXPECT_EQ(got.Value("Accept-Encoding"), "gbk, GB2312");
  EXPECT_EQ(got.Value("Accept-Language"), "zh-cn");
  EXPECT_EQ(got.Value("Cache-Control"), "no-cache");
  std::vector<std::string> names = got.Names();
  std::sort(names.begin(), names.end());
  // The exact list shows what is missing as well: there is no Referer here, which the
  // request-object client adds by default.
  EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Accept-Encoding", "Accept-Language", "Cache-Control",
                                             "Host", "User-Agent"}));
}

// The rule differs by header. A caller's User-Agent, Accept-Language or Cookie line counts in any
// letter case, but Content-Type must be written exactly so to hold back the POST default.
TEST_F(SessionTest, CallerLinesAndTheLetterCaseRulesOfTheTable) {
  struct Case {
    const char* name;
    HttpMethod method;
    // Given by value and so not changed by the call. The request-object client takes a pointer and
    // writes the full list back.
    std::optional<std::string> extraHeaders;
    std::string sendCookies;
    std::vector<std::pair<std::string, std::string>> expected;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"user-agent in any case suppresses the default", {}, "user-agent: X", "", {{"User-Agent", "X"}}, {}},
      {"ACCEPT-LANGUAGE in any case suppresses the default", {}, "ACCEPT-LANGUAGE: en", "",
       {{"Accept-Language", "en"}}, {}},
      {"caller lines travel too", {}, "X-A: 1\r\nX-B: 2", "", {{"X-A", "1"}, {"X-B", "2"}}, {}},
      {"POST adds the form type", HttpMethod::kPost, {}, "",
       {{"Content-Type", "application/x-www-form-urlencoded"}}, {}},
      // The lower-case caller line does not suppress the default; the default line, added later, replaces it.
      {"lower-case content-type does not suppress the POST default", HttpMethod::kPost, "content-type: text/plain", "",
       {{"Content-Type", "application/x-www-form-urlencoded"}}, {}},
      {"exact Content-Type suppresses the POST default", HttpMethod::kPost, "Content-Type: text/plain", "",
       {{"Content-Type", "text/plain"}}, {}},
      {"non-POST adds no Content-Type", HttpMethod::kPut, {}, "", {}, {"Content-Type"}},
      {"non-empty cookies add a Cookie line", {}, {}, "a=1; b=2", {{"Cookie", "a=1; b=2"}}, {}},
      {"caller's cookie line in any case wins", {}, "cookie: z=9", "a=1", {{"Cookie", "z=9"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A changeable copy, as the option takes a pointer to the cookie text while the rows are
    // constant.
    std::string cookies = c.sendCookies;
    std::string status;
    // A row without cookies passes a null pointer, which stands for the option being left out.
    WinHttpSession(server_.Url("/h"), {.method = c.method, .sendCookies = c.sendCookies.empty() ? nullptr : &cookies,
                                       .extraHeaders = c.extraHeaders, .statusText = &status});
    EXPECT_EQ(status, "200 OK");
    test::RecordedRequest got = server_.Last();
    for (const auto& [name, value] : c.expected) EXPECT_EQ(got.Value(name), value) << name;
    for (const std::string& name : c.absent) EXPECT_TRUE(got.Values(name).empty()) << name;
  }
}

TEST_F(SessionTest, ServerCredentialsOnlyWhenBothAreGiven) {
  WinHttpSession(server_.Url("/a"), {.user = std::string("me"), .password = std::string("p@ss:word")});
  // The user name ends at the first colon, so the further colon inside the password has to travel
  // unchanged in the encoded text.
  EXPECT_EQ(server_.Last().Value("Authorization"), "Basic " + Base64Encode(std::string("me:p@ss:word")));
  WinHttpSession(server_.Url("/a"), {.user = std::string("me")});
  // A user without a password sends no header at all, rather than credentials with an empty
  // password.
  EXPECT_TRUE(server_.Last().Values("Authorization").empty());
}

// Offers one redirect that can be followed and two whose targets have a refused scheme. The FTP
// port is declared before the server, so it outlives the handlers that ask for its number.
class SessionRedirectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The address of the target is built when the request arrives, since the server is not yet
    // running while its routes are being set.
    server_.Route("/jump", [this](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", server_.Url("/target"));
      response.set_content("moved", "text/html");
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

// Its own outputs of a redirect: the status text, the Location value, and header lines led by the status line.
TEST_F(SessionRedirectTest, RedirectsOnAndOff) {
  std::string status;
  std::string location = "untouched";
  std::string headers;
  // With redirects off the caller gets the answer of the redirect itself, including its body.
  EXPECT_EQ(WinHttpSession(server_.Url("/jump"), {.responseHeaders = &headers, .noRedirect = true,
                                                  .redirectLocation = &location, .statusText = &status}),
            "moved");
  EXPECT_EQ(status, "302 Found");
  EXPECT_EQ(location, server_.Url("/target"));
  // The status line comes first in this client's header text. A search backwards from position 0
  // matches nowhere but at the start.
  EXPECT_EQ(headers.rfind("HTTP/1.1 302 Found\r\n", 0), 0u) << headers;

  // Cleared so that the address from the first call cannot be taken for one written by the second.
  location.clear();
  EXPECT_EQ(WinHttpSession(server_.Url("/jump"), {.redirectLocation = &location, .statusText = &status}), "final");
  EXPECT_EQ(status, "200 OK");
  EXPECT_EQ(location, "");
}

TEST_F(SessionRedirectTest, RefusedSchemesAndUnparsableUrls) {
  struct Case {
    std::string url;
    const char* status;
  };
  // The number tells where it failed: 701 for an address that is refused before a request is made,
  // 712 when the refused address comes from a redirect after the first request has been answered.
  const Case cases[] = {
      {"file:///etc/hostname", kHttpError701},
      {"ftp://127.0.0.1/x", kHttpError701},
      {"not a url", kHttpError701},
      {"", kHttpError701},
      {server_.Url("/to-file"), kHttpError712},  // the redirect target is refused
      {server_.Url("/to-ftp"), kHttpError712},
  };
  for (const Case& c : cases) {
    std::string status;
    std::string headers = "untouched";
    EXPECT_EQ(WinHttpSession(c.url, {.responseHeaders = &headers, .statusText = &status}), "") << c.url;
    EXPECT_EQ(status, c.status) << c.url;
    // For the two redirects an answer with headers had already arrived, and still the caller's
    // text is left as it was.
    EXPECT_EQ(headers, "untouched") << c.url;
  }
  // Checked after the whole table, so it covers the direct FTP address as well as the redirect.
  // The refusal has to come before a connection is opened.
  EXPECT_FALSE(ftp_.WasContacted());
}

// A global because the hook is a plain function pointer and cannot carry a counter of its own.
std::atomic<int> g_pendingEventCalls{0};
void CountPendingEvents() { ++g_pendingEventCalls; }

TEST(SessionEvents, PendingEventsAreProcessedWhileTheHeadersAreWalked) {
  LocalHttpServer server;
  server.Route(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("e", "text/plain");
  });
  ASSERT_TRUE(server.Start());
  SetPendingEventsHook(&CountPendingEvents);
  g_pendingEventCalls = 0;
  std::string headers;
  WinHttpSession(server.Url("/"), {.responseHeaders = &headers});
  // Taken out before the check, so that the hook does not stay set for the tests that follow.
  SetPendingEventsHook(nullptr);
  // One call is expected for each part of the header text split at CR LF. A response with more
  // headers therefore gives more calls, and no fixed number is written here.
  EXPECT_EQ(static_cast<std::size_t>(g_pendingEventCalls.load()), SplitText(headers, "\r\n").size());
}

TEST(SessionFailures, NumberedErrorsAtTheirSteps) {
  test::RefusingPort refusing;
  test::SilentPort silent;
  ASSERT_GT(refusing.Port(), 0);
  ASSERT_GT(silent.Port(), 0);
  std::string status;
  // Starts with one byte as a marker, so that an output left alone can be told from one that was
  // emptied.
  ByteSet raw{1};
  EXPECT_EQ(WinHttpSession("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/",
                           {.statusText = &status, .responseBytes = &raw}),
            "");
  // A refused connection shows at the send step, as 711. The silent port below accepts the request
  // and fails one step later, as 712.
  EXPECT_EQ(status, kHttpError711);
  EXPECT_EQ(raw, ByteSet{1}) << "not written on failure";

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WinHttpSession("http://127.0.0.1:" + std::to_string(silent.Port()) + "/",
                           {.timeoutSeconds = 1, .statusText = &status}),
            "");
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(status, kHttpError712);
  // The lower limit lies a little under the one second asked for, to allow for timer inaccuracy.
  // It shows that the call really waited and did not fail at once.
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::seconds(10));

  // A header line that is not "name: value" cannot be added.
  LocalHttpServer server;
  server.Route(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("ok", "text/plain");
  });
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(WinHttpSession(server.Url("/"), {.extraHeaders = std::string("no colon"), .statusText = &status}), "");
  // One bad line fails the whole call. The request-object client keeps such a line in its text and
  // sends the request without it.
  EXPECT_EQ(status, kHttpError710);
  EXPECT_EQ(WinHttpSession(server.Url("/"), {.extraHeaders = std::string("X-A: 1\nInjected: 2"),
                                             .statusText = &status}),
            "");
  // A bare LF inside a line is refused too, so the text after it cannot become a header of its
  // own.
  EXPECT_EQ(status, kHttpError710);
  // Both calls ended before anything was sent: the header lines are checked first, and the server
  // has recorded nothing.
  EXPECT_TRUE(server.Requests().empty());
  // A proxy text that names no usable server.
  EXPECT_EQ(WinHttpSession(server.Url("/"), {.proxy = std::string("socks5://127.0.0.1:1"), .statusText = &status}),
            "");
  EXPECT_EQ(status, kHttpError702);
}

// Streams "tick" pieces with a pause between them; a server that stops sending for longer than the time-out fails.
TEST(SessionTimeouts, IdleTimeOutNotTotalTime) {
  LocalHttpServer server;
  server.Route("/slow", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
      // Each piece has 4 bytes, so offset 20 means that five have been sent. The body has no
      // announced length, and done() is what ends it.
      if (offset >= 5 * 4) {
        sink.done();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      return sink.write("tick", 4);
    });
  });
  server.Route("/stops", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(1000, "text/plain", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      // 1000 bytes are announced and 5 are sent. The pause of 2.5 seconds is longer than the
      // client's time-out, so the client gives up before the server does.
      if (offset > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return false;
      }
      return sink.write("first", 5);
    });
  });
  ASSERT_TRUE(server.Start());

  // 2 seconds in all with a 1 second time-out: every pause is shorter than the time-out.
  std::string status;
  // Five pauses of 400 ms add up to twice the time-out, yet each one is shorter. The call succeeds
  // because each piece that arrives starts the wait anew.
  EXPECT_EQ(WinHttpSession(server.Url("/slow"), {.timeoutSeconds = 1, .statusText = &status}),
            "ticktickticktick" "tick");
  EXPECT_EQ(status, "200 OK");

  // Headers and a first piece, then silence: the read step fails; the other outputs and the part that arrived
  // are returned, and the status text keeps the 713 error rather than claiming success.
  std::string headers;
  ByteSet bytes;
  // Unlike the request-object client, this one hands over what it has. A caller has to look at the
  // status text to know that the body is incomplete.
  EXPECT_EQ(WinHttpSession(server.Url("/stops"), {.responseHeaders = &headers, .timeoutSeconds = 1,
                                                  .statusText = &status, .responseBytes = &bytes}),
            "first");
  EXPECT_EQ(status, kHttpError713);
  EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(bytes, Bytes("first"));
}

// A user without a password sends no proxy credentials (the request-object client sends them with an empty
// password); a refused tunnel fails at the send step.
TEST(SessionProxy, CredentialsNeedBothPartsAndARefusedTunnelFailsAtTheSendStep) {
  LocalHttpServer proxy;
  proxy.AnswerAsProxy();
  ASSERT_TRUE(proxy.Start());
  const std::string proxyText = "127.0.0.1:" + std::to_string(proxy.Port());
  // The port in this address is not the proxy's, so the answer "via proxy" shows which way the
  // request went.
  const std::string target = "http://127.0.0.1:9/list?x=1";
  std::string status;
  EXPECT_EQ(WinHttpSession(target, {.proxy = proxyText, .proxyUser = std::string("pu"), .statusText = &status}),
            "via proxy");
  EXPECT_EQ(status, "200 OK");
  EXPECT_TRUE(proxy.Last().Values("Proxy-Authorization").empty());

  EXPECT_EQ(WinHttpSession("https://127.0.0.1:9/secure", {.proxy = proxyText, .statusText = &status}), "");
  // An https address makes the client ask the proxy for a tunnel first. This proxy grants none, so
  // the request for the page itself is not sent.
  EXPECT_EQ(proxy.Last().method, "CONNECT");
  EXPECT_EQ(status, kHttpError711);
}

TEST(SessionTls, UntrustedFailsAtSendTestAuthorityAccepted) {
  test::TestCertificates certificates;
  ASSERT_TRUE(certificates.Ok());
  LocalHttpServer server(std::make_unique<httplib::SSLServer>(certificates.CertificatePath().c_str(),
                                                              certificates.KeyPath().c_str()));
  server.Route(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("{\"aweme_list\":[]}", "application/json");
  });
  ASSERT_TRUE(server.Start());
  std::string status;
  EXPECT_EQ(WinHttpSession(server.Url("/"), {.statusText = &status}), "");
  // The certificate is checked while the connection is being made, so an unknown authority gives
  // the same number as a refused connection.
  EXPECT_EQ(status, kHttpError711);
  SetTestCertificateAuthority(certificates.AuthorityPath());
  EXPECT_EQ(WinHttpSession(server.Url("/"), {.statusText = &status}), "{\"aweme_list\":[]}");
  EXPECT_EQ(status, "200 OK");
  // The setting does not belong to a single call, so it is taken back here for the tests that come
  // later.
  SetTestCertificateAuthority("");
}

TEST(SessionCharsets, DeclaredCharacterSetsAreDecoded) {
  struct Page {
    std::string path;
    std::string body;
    std::string expected;
  };
  // "中文" in GBK is D6 D0 CE C4, in Big5 A4 A4 A4 E5.
  const std::string gbk = "\xD6\xD0\xCE\xC4";
  const std::string big5 = "\xA4\xA4\xA4\xE5";
  // The bytes after the tag are not valid UTF-8, and with an unknown name they must come back
  // exactly as sent instead of being dropped or replaced.
  const std::string unknownPage = "<meta charset=x-no-such-set>" + gbk;
  // The 1100 blanks push the tag behind the part that is searched. The name is a known one, so the
  // text stays undecoded because of the position alone.
  const std::string lateMeta = std::string(1100, ' ') + "<meta charset=gbk>" + gbk;
  const Page pages[] = {
      {"/utf8", "<html><meta charset=\"utf-8\"><title>中文</title>",
       "<html><meta charset=\"utf-8\"><title>中文</title>"},
      {"/utf8-upper", "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">中文",
       "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">中文"},
      {"/gbk", "<meta charset=gbk>" + gbk, "<meta charset=gbk>中文"},
      {"/gb2312", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />" + gbk,
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />中文"},
      {"/big5", "<head><meta charset='big5'></head>" + big5, "<head><meta charset='big5'></head>中文"},
      {"/json", "{\"desc\":\"中文\"}", "{\"desc\":\"中文\"}"},
      {"/unknown", unknownPage, unknownPage},
      {"/late", lateMeta, lateMeta},  // the tag lies beyond the first 1024 bytes
  };
  LocalHttpServer server;
  for (const Page& page : pages) {
    // The body is copied into the handler, which therefore does not depend on the table.
    server.Route(page.path, [body = page.body](const httplib::Request&, httplib::Response& response) {
      // The Content-Type names no character set, so what decides is the tag inside the page. The
      // page without a tag is expected back unchanged.
      response.set_content(body, "text/html");
    });
  }
  ASSERT_TRUE(server.Start());
  for (const Page& page : pages) {
    ByteSet bytes;
    EXPECT_EQ(WinHttpSession(server.Url(page.path), {.responseBytes = &bytes}), page.expected) << page.path;
    // The byte output holds the body as it was sent, while the returned text is decoded. For the
    // GBK page the last four bytes here stand for two characters that take six bytes in the text.
    EXPECT_EQ(bytes, Bytes(page.body)) << page.path;
  }
}

}  // namespace
}  // namespace tavrimo
