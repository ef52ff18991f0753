// The request-object web client's own rules against local servers on 127.0.0.1: its header table, byte bodies, reused
// request objects, sinks, faults and cancelling. What it does as the session client does is in http_clients_test.cpp.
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

// The value expected whenever the caller gives no exact-case User-Agent line. The session client's
// tests expect a different text, so the two constants are not interchangeable.
constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
// Expected as the default of a POST without an exact-case Content-Type line. A PUT must go out
// without it.
constexpr char kFormType[] = "application/x-www-form-urlencoded";

// A server that answers every request with "ok" and records it.
class FetchTest : public ::testing::Test {
 protected:
  // The route is in place before the server starts, so no request can arrive unanswered. A failed
  // ASSERT here makes the framework skip the test body, which therefore never runs against a dead
  // server.
  void SetUp() override {
    server_.Route(".*", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("ok", "text/plain");
    });
    ASSERT_TRUE(server_.Start());
  }
  // The framework builds a new fixture for each test, so requests recorded by one test cannot be
  // mistaken for those of another.
  LocalHttpServer server_;
};

TEST_F(FetchTest, DefaultHeaderSetWithoutCallerLines) {
  const std::string url = server_.Url("/page");
  int status = 0;
  // The options are designated initializers, which C++ accepts only in the order in which the
  // fields are declared. A new option added to a call has to keep that order.
  EXPECT_EQ(RequestObjectFetch(url, {.statusCode = &status}), Bytes("ok"));
  EXPECT_EQ(status, 200);
  test::RecordedRequest got = server_.Last();
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.Value("Accept"), "*/*");
  // With no caller line the Referer is the address of the request itself, not of some earlier
  // page.
  EXPECT_EQ(got.Value("Referer"), url);
  EXPECT_EQ(got.Value("Accept-Language"), "zh-cn");
  EXPECT_EQ(got.Value("User-Agent"), kUserAgent);
  std::vector<std::string> names = got.Names();
  std::sort(names.begin(), names.end());
  // Comparing the whole sorted list also catches a header that should not be there, which the
  // single checks above would miss. Host is on the wire although it is not one of the lines
  // written back to the caller.
  EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Accept-Language", "Host", "Referer", "User-Agent"}));
}

// One row of the header table. The same call is judged twice: by the text it writes back into the
// caller's string and by what the server received. The two can differ, as a malformed line stays
// in the text but is not sent.
struct HeaderCase {
  const char* name;
  HttpMethod method;
  std::string extraHeaders;
  std::string expectedWrittenBack;  // "{url}" stands for the request URL
  std::vector<std::pair<std::string, std::string>> expectedOnTheWire;
  std::vector<std::string> absentOnTheWire;
};

// The rows hold a placeholder because the default Referer repeats the request URL, which depends
// on the running server. A row without the placeholder passes through unchanged.
std::string WithUrl(std::string text, const std::string& url) { return ReplaceAll(text, "{url}", url); }

// Defaults are appended after the caller's lines, each joined by CR LF and with no line break at
// the end. A caller who gives Accept, Referer and User-Agent gets just Accept-Language added,
// while one who gives X-A gets all four.
TEST_F(FetchTest, CallerLinesAndTheCaseSensitiveDefaultTable) {
  // Kept in one variable because the line stands last among the common defaults. Rows can thus end
  // with it or append the Content-Type line after it.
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
    // A copy that the call may change: the string goes in as the caller's lines and comes back as
    // the full header list. The row itself has to stay as it was for the comparison.
    std::string extra = c.extraHeaders;
    int status = 0;
    RequestObjectFetch(url, {.method = c.method, .extraHeaders = &extra, .statusCode = &status});
    // Checked before the recorded request is read, since after a failed call the last record would
    // belong to the previous row.
    EXPECT_EQ(status, 200);
    // An exact comparison, so a missing, doubled or trailing line break fails as surely as a wrong
    // header.
    EXPECT_EQ(extra, WithUrl(c.expectedWrittenBack, url));
    test::RecordedRequest got = server_.Last();
    for (const auto& [name, value] : c.expectedOnTheWire) EXPECT_EQ(got.Value(name), value) << name;
    // Asks for the list of values rather than one value, so that a header sent with an empty value
    // is told apart from one not sent at all.
    for (const std::string& name : c.absentOnTheWire) EXPECT_TRUE(got.Values(name).empty()) << name;
  }
}

TEST_F(FetchTest, ByteBodies) {
  // A non-empty byte body wins over the text body.
  RequestObjectFetch(server_.Url("/m"), {.method = HttpMethod::kPost,
                                         .textBody = std::string("text"),
                                         .byteBody = ByteSet{0x00, 0xFF, 0x41}});
  // The length is given explicitly because the first byte is zero. Built from a plain C string the
  // expected text would be empty and the check would say nothing about binary bodies.
  EXPECT_EQ(server_.Last().body, std::string("\x00\xFF\x41", 3));

  // An empty byte body falls back to the text body.
  RequestObjectFetch(server_.Url("/m"),
                     {.method = HttpMethod::kPost, .textBody = std::string("text"), .byteBody = ByteSet{}});
  // An empty set counts as no byte body at all, so a caller cannot use it to force an empty POST
  // while a text body is also given.
  EXPECT_EQ(server_.Last().body, "text");
}

TEST(FetchRedirects, TheStatusLineIsNotAHeaderLine) {
  LocalHttpServer server;
  // The server is captured by reference because its address is asked for when the request comes
  // in, by which time the server is running.
  server.Route("/jump", [&server](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", server.Url("/target"));
  });
  ASSERT_TRUE(server.Start());
  std::string headers;
  int status = 0;
  // With redirects off the 302 is the final answer, so the Location line can be read from the
  // returned headers. Were it followed, the headers would belong to the target.
  RequestObjectFetch(server.Url("/jump"), {.responseHeaders = &headers, .statusCode = &status, .noRedirect = true});
  EXPECT_EQ(status, 302);
  // The search needs the CR LF after the value, so this also shows that the Location line is
  // properly ended in the returned text.
  EXPECT_EQ(TextBetween(headers, "Location: ", "\r\n"), server.Url("/target"));
  // The session client's header text does begin with the status line. Code that reads both must
  // not count on the first line being the same kind of line.
  EXPECT_EQ(headers.find("HTTP/1.1"), std::string::npos) << headers;
}

// Where the session client leaves its outputs alone, this one empties them.
TEST(FetchFailures, AFailedRequestEmptiesTheTextsItWasGiven) {
  LocalHttpServer server;
  // The redirect answer carries a header block, a cookie and a body before its target is refused.
  // None of it may show in the outputs, so a client that filled them at the first answer would
  // fail here.
  server.Route("/to-file", [](const httplib::Request&, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", "file:///etc/hostname");
    response.set_header("Set-Cookie", "a=1");
    response.set_content("moved", "text/plain");
  });
  ASSERT_TRUE(server.Start());
  // This port lets the request run into its time-out, where the other addresses fail because of
  // their scheme, form or redirect target.
  test::SilentPort silent;
  ASSERT_GT(silent.Port(), 0);
  const std::string silentUrl = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/";
  const std::string urls[] = {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "no url",
                              server.Url("/to-file"), silentUrl};
  // The outputs are set afresh in each round to values the call must overwrite. Otherwise results
  // emptied by one address would hide that the next one wrote nothing.
  for (const std::string& url : urls) {
    std::string headers = "untouched";
    std::string cookies = "untouched";
    int status = -1;
    // The one-second time-out matters for the silent port, which would otherwise hold the test for
    // the default of fifteen seconds.
    RequestObjectFetch(url, {.returnedCookies = &cookies, .responseHeaders = &headers, .statusCode = &status,
                             .timeoutSeconds = 1});
    // Zero is the status of a request without a usable answer. The start value of -1 shows that it
    // was written and not merely left.
    EXPECT_EQ(status, 0) << url;
    EXPECT_EQ(headers, "") << url;
    EXPECT_EQ(cookies, "") << url;
  }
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

  // The object belongs to the test and is lent to both calls by pointer, so it has to outlive
  // them. Cookies and the connection live in it between the calls.
  RequestObject object;
  RequestObjectFetch(server.Url("/login"), {.requestObject = &object});
  // This is the client's port as the server sees it. A new connection would come from another
  // port, so an equal number on the next request means the same connection.
  int firstPort = server.Last().remotePort;
  ByteSet body = RequestObjectFetch(server.Url("/page"), {.requestObject = &object});
  EXPECT_EQ(body, Bytes("page"));
  // Just the name and value go back to the server. The Path attribute decides where the cookie
  // applies and is not sent.
  EXPECT_EQ(server.Last().Value("Cookie"), "session=s1");
  EXPECT_EQ(server.Last().remotePort, firstPort) << "the connection is reused";

  // Without an object of the caller's, the cookie set by this call must be gone at the next one,
  // even though it goes to the same server.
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
  // An empty optional stands for a call that leaves the option out, which is a different case from
  // passing zero even though both lead to the same time-out.
  struct TimeoutCase {
    std::optional<int> seconds;
    int expectedMs;
  };
  // Left out, zero and -5 give the default of 15 seconds, and a positive number is multiplied by
  // 1000. The value -1 is the one negative number with its own meaning and is tested apart below.
  const TimeoutCase cases[] = {{{}, 15000}, {0, 15000}, {-5, 15000}, {1, 1000}, {30, 30000}};
  for (const TimeoutCase& c : cases) {
    // A new object for each row, so that a time-out set by the row before cannot make this one
    // pass.
    RequestObject object;
    RequestObjectFetch(server.Url("/"), {.timeoutSeconds = c.seconds, .requestObject = &object});
    RequestObject::Timeouts t = object.CurrentTimeouts();
    // One number of seconds is applied to each of the four phases separately. It does not limit
    // their sum, so a request may take longer than the given time.
    EXPECT_EQ(t.resolveMs, c.expectedMs);
    EXPECT_EQ(t.connectMs, c.expectedMs);
    EXPECT_EQ(t.sendMs, c.expectedMs);
    EXPECT_EQ(t.receiveMs, c.expectedMs);
  }
  // -1 keeps what the object had: its own defaults, or what an earlier call set.
  RequestObject object;
  // A new object has had no time-out set, so -1 has to show the object's own constants and not the
  // 15 seconds used when the option is left out.
  RequestObjectFetch(server.Url("/"), {.timeoutSeconds = -1, .requestObject = &object});
  RequestObject::Timeouts t = object.CurrentTimeouts();
  EXPECT_EQ(t.resolveMs, RequestObject::kDefaultResolveMs);
  EXPECT_EQ(t.connectMs, RequestObject::kDefaultConnectMs);
  EXPECT_EQ(t.sendMs, RequestObject::kDefaultSendMs);
  EXPECT_EQ(t.receiveMs, RequestObject::kDefaultReceiveMs);
  RequestObjectFetch(server.Url("/"), {.timeoutSeconds = 7, .requestObject = &object});
  // The earlier call put 7000 ms on the object and this one must not touch it. Here -1 differs
  // from leaving the option out, which would set 15000.
  RequestObjectFetch(server.Url("/"), {.timeoutSeconds = -1, .requestObject = &object});
  EXPECT_EQ(object.CurrentTimeouts().receiveMs, 7000);
}

// Auth mode 1 (the default) sends Basic credentials; any other sends none.
TEST(FetchProxy, OnlyTheBasicAuthModeSendsCredentials) {
  LocalHttpServer proxy;
  proxy.AnswerAsProxy();
  ASSERT_TRUE(proxy.Start());
  const std::string proxyText = "127.0.0.1:" + std::to_string(proxy.Port());
  // The target names a different port, so the answer "via proxy" shows that the request went to
  // the proxy and not to the host in the URL.
  const std::string target = "http://127.0.0.1:9/video/?id=1";
  for (int mode : {1, 2, 0}) {
    // The body is expected in each mode because this proxy answers with or without credentials.
    // What changes is the recorded header.
    EXPECT_EQ(RequestObjectFetch(target, {.proxy = proxyText, .proxyUser = std::string("user"),
                                          .proxyPassword = std::string("p"), .proxyAuthMode = mode}),
              Bytes("via proxy"));
    // For mode 1 both sides are false, as the header is there. For modes 2 and 0 both are true, as
    // it is missing.
    EXPECT_EQ(proxy.Last().Values("Proxy-Authorization").empty(), mode != 1) << mode;
  }
}

// Trust given and taken back reaches a request object that is reused across calls.
TEST(FetchTls, AReusedObjectFollowsTheTrustedAuthorities) {
  // Declared before the server, and so destroyed after it, because the server is built from the
  // file paths this object gives.
  test::TestCertificates certificates;
  ASSERT_TRUE(certificates.Ok());
  LocalHttpServer server(std::make_unique<httplib::SSLServer>(certificates.CertificatePath().c_str(),
                                                              certificates.KeyPath().c_str()));
  server.Route(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secret", "text/plain");
  });
  ASSERT_TRUE(server.Start());

  // The authority is set through a free function and not on the request object, so the object has
  // to take up the current setting at each call.
  SetTestCertificateAuthority(certificates.AuthorityPath());
  RequestObject object;
  EXPECT_EQ(RequestObjectFetch(server.Url("/"), {.requestObject = &object}), Bytes("secret"));

  // Taking the setting back restores the system's authorities, also on an object that trusted the test one.
  SetTestCertificateAuthority("");
  int status = -1;
  // The same object has just fetched this address with success. Neither the earlier handshake nor
  // a connection kept open may carry the old trust into this call.
  EXPECT_TRUE(RequestObjectFetch(server.Url("/"), {.statusCode = &status, .requestObject = &object}).empty());
  EXPECT_EQ(status, 0);
}

// A body that breaks off fails the whole request (the session client keeps the part that arrived).
TEST(FetchBody, ABrokenBodyFails) {
  LocalHttpServer server;
  server.Route("/broken", [](const httplib::Request&, httplib::Response& response) {
    // The server announces 100000 bytes, sends 50000 and then gives up when it is asked for the
    // part at offset 50000. The client therefore sees good headers and a body that ends too soon.
    response.set_content_provider(100000, "application/octet-stream",
                                  [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset > 0) return false;
                                    std::string half(50000, 'x');
                                    return sink.write(half.data(), half.size());
                                  });
  });
  ASSERT_TRUE(server.Start());
  int status = -1;
  EXPECT_TRUE(RequestObjectFetch(server.Url("/broken"), {.statusCode = &status}).empty());
  // The server did send a success status, but it is not reported. A caller can take a non-zero
  // status to mean that the body is complete.
  EXPECT_EQ(status, 0);
}

// Records what a streamed response brought; refuses the body of a status outside refuseOutside, and breaks off
// after breakAfter bytes.
class RecordingSink : public ResponseSink {
 public:
  // Each call replaces the block before, so after several header blocks the last one remains.
  void Headers(const Text& block) override { lastBlock = block; }
  // The arguments are recorded before the decision, so a refused answer still shows in the list.
  // Statuses from 200 to 299 are accepted, and for others the return value asks the client not to
  // read the body.
  bool Begin(int status, std::int64_t contentLength) override {
    begins.push_back({status, contentLength});
    // Copied at this moment, so the test can tell that the headers came before Begin and not at
    // some later point.
    blockAtBegin = lastBlock;
    return status >= 200 && status <= 299;
  }
  // The piece is counted and stored before the limit is checked, so the piece that triggers the
  // break is part of the body too.
  bool Write(const std::uint8_t* data, std::size_t size) override {
    ++pieces;
    body.insert(body.end(), data, data + size);
    // False asks the client to stop. With a limit of 1 the first non-empty piece already does so,
    // while the default limit is never reached by a real body.
    return body.size() < breakAfter;
  }
  // One entry for each call to Begin, holding status and announced length, so a test can also see
  // that it was called exactly once.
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
  // The second term keeps the pattern from repeating every 256 bytes: position 0 holds 0, while
  // position 256 gives 7936 + 36, which is 36 in one byte. Pieces swapped or lost at such a
  // distance would thus show.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 + i / 7);
  LocalHttpServer server;
  // The handler refers to the large text without copying it. The text is declared before the
  // server and so outlives it.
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
  // A single Begin with the length from the header, 3145728 bytes, before the pieces arrive.
  EXPECT_EQ(whole.begins, (std::vector<std::pair<int, std::int64_t>>{{200, static_cast<std::int64_t>(large.size())}}));
  EXPECT_TRUE(whole.body == Bytes(large));
  // More than one piece shows that the body was passed on as it came in and was not first
  // collected and then handed over whole.
  EXPECT_GT(whole.pieces, 1);

  RecordingSink refused;
  Text headers;
  EXPECT_TRUE(RequestObjectFetch(server.Url("/missing"),
                                 {.responseHeaders = &headers, .statusCode = &status, .sink = &refused})
                  .empty());
  // A refusal in Begin is not a failure: status and headers are still reported. Breaking off later
  // in Write gives status 0 instead, as the last part of this test shows.
  EXPECT_EQ(status, 404);
  EXPECT_NE(headers.find("Content-Length: 8"), Text::npos);
  EXPECT_EQ(refused.pieces, 0);
  // A search backwards from position 0 can match only at the start, so this tests how the block
  // begins. The sink gets the status line, which the header text for the caller leaves out.
  EXPECT_EQ(refused.blockAtBegin.rfind("HTTP/1.1 404 ", 0), 0u) << refused.blockAtBegin;
  EXPECT_NE(refused.blockAtBegin.find("Content-Length: 8\r\n"), Text::npos);

  RecordingSink broken;
  broken.breakAfter = 1;
  RequestObjectFetch(server.Url("/large"), {.statusCode = &status, .sink = &broken});
  EXPECT_EQ(status, 0);
  // After Write has returned false no further piece may be delivered, although most of the body is
  // still to come.
  EXPECT_EQ(broken.pieces, 1);
}

// A headers-only request returns while the server still holds the body back: the body is never waited for.
TEST(FetchSink, HeadersOnlyNeverWaitsForTheBody) {
  std::promise<void> answered;
  // A shared future can be copied into the handler and waited on at every piece. A plain future
  // could be read once only.
  std::shared_future<void> letGo = answered.get_future().share();
  LocalHttpServer server;
  server.Route("/held", [letGo](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(1 << 20, "video/mp4",
                                  [letGo](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    letGo.wait();
                                    // Pieces of 65536 bytes, with the last one cut to what is
                                    // left. The announced 1048576 bytes make sixteen of them.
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
  // This comes after the fetch, so not one body byte had been released when the call returned. It
  // must not be dropped, as a handler that is waiting stays blocked until it is set.
  answered.set_value();
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(body.empty());
  // The announced length is known without the body, which is what makes such a request useful for
  // asking about a large file.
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
  // Builds an address for the helper ports, which are bare sockets and have no URL function as the
  // server does.
  const auto at = [](int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; };
  RecordingSink refusesPieces;
  // The first piece already reaches this limit, so the break comes from the sink and not from the
  // network.
  refusesPieces.breakAfter = 1;
  struct Case {
    const char* name;
    std::string url;
    int timeoutSeconds;
    ResponseSink* sink;
    TransferFault expected;
  };
  // The status plays no part: a 404 that arrives whole has no fault. A time-out of 0 means the
  // default, and just the silent port gets one second to keep the test short. A connection reset
  // and a body that ends early are separate faults.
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
    // Compared as numbers, so that a mismatch prints readable values next to the name of the row.
    EXPECT_EQ(static_cast<int>(fault), static_cast<int>(c.expected)) << c.name;
  }
}

// A cancel flag set from another thread breaks off a body the server holds back, within about a second.
TEST(FetchFault, CancelBreaksOffABodyThatStalls) {
  std::promise<void> firstPieceSent;
  std::promise<void> answered;
  std::shared_future<void> letGo = answered.get_future().share();
  LocalHttpServer server;
  // The promise is captured by reference because it cannot be copied. It is declared before the
  // server so that it is still there while a handler runs.
  server.Route("/held", [&firstPieceSent, letGo](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(1 << 20, "video/mp4",
                                  [&firstPieceSent, letGo](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    // The first request for data sends a piece, and the next one
                                    // blocks. The client is then in the middle of a body, where a
                                    // cancel has to take effect without new data arriving.
                                    if (offset > 0) {
                                      letGo.wait();
                                      return false;
                                    }
                                    std::string piece(65536, 'v');
                                    const bool sent = sink.write(piece.data(), piece.size());
                                    // Set once, as this branch runs for offset 0. A second set on
                                    // the same promise would throw.
                                    firstPieceSent.set_value();
                                    return sent;
                                  });
  });
  ASSERT_TRUE(server.Start());
  // Written by the test's thread and read during the fetch on another, hence atomic. It must live
  // until the fetch has ended.
  std::atomic<bool> cancel{false};
  // The launch policy forces a separate thread. A deferred task would not start until its result
  // was asked for, and the cancel could not meet a running request.
  auto fetch = std::async(std::launch::async, [&] {
    TransferFault fault = TransferFault::kNone;
    RequestObjectFetch(server.Url("/held"), {.cancel = &cancel, .fault = &fault});
    return fault;
  });
  // The result is kept and checked later, because stopping here would skip the cancel and the
  // release of the handler below.
  const bool sent = firstPieceSent.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  cancel = true;
  // Measured before the handler is let go, so that the end of the fetch can only be due to the
  // flag. Two seconds leave room above the expected one.
  const bool endedInTime = fetch.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  answered.set_value();
  EXPECT_TRUE(sent);
  EXPECT_TRUE(endedInTime);
  EXPECT_EQ(static_cast<int>(fetch.get()), static_cast<int>(TransferFault::kCancelled));
}

}  // namespace
}  // namespace tavrimo
