// The one fetch the roads use, over both clients, against local servers on 127.0.0.1: what an answer's value holds
// (status, headers, redirect target, body), which client's own lines go out, and how failures come back.
#include "net/fetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "local_http_server.h"
#include "net/win_http_session.h"
#include "platform/http/response_sink.h"

namespace tavrimo {
namespace {

using test::LocalHttpServer;

// Starts a local server with a few fixed routes for each test and sends requests to it through
// Fetch, choosing the client in the request. The tests read everything from the returned
// FetchedBody: status, headers, redirect target, body, fault and error text. What the clients sent
// is read back from the server's record of its last request. Ports that refuse or stay silent
// stand in for servers that fail, and the two clients are expected to report some failures
// differently.
class FetchValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Route("/moved", [](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      // The target is relative, and the rows that keep the redirect expect "/target" back, so the
      // location is given as sent and not resolved to a full address.
      response.set_header("Location", "/target");
      response.set_content("moved", "text/plain");
    });
    server_.Route("/target", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("X-Kind", "target");
      response.set_content("target body", "text/plain");
    });
    server_.Route("/gbk", [](const httplib::Request&, httplib::Response& response) {
      // "<meta charset=gbk>中" with 中 in GBK (D6 D0).
      response.set_content(std::string("<meta charset=gbk>\xD6\xD0"), "text/html");
    });
    server_.Route("/missing", [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("no", "text/plain");
    });
    server_.Route("/stops", [](const httplib::Request&, httplib::Response& response) {
      // The answer declares 1000 bytes but delivers 5: the first call, at offset 0, writes
      // "first", and the next, at offset 5, returns false. The client can thus tell that the body
      // is short.
      response.set_content_provider(1000, "text/plain", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;  // the connection closes after the first piece
        return sink.write("first", 5);
      });
    });
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // server that did not start.
    ASSERT_TRUE(server_.Start());
  }
  FetchedBody Get(const std::string& path, FetchClient client, bool follow = true) {
    FetchRequest request;
    request.address = server_.Url(path);
    request.client = client;
    request.followRedirects = follow;
    return Fetch(request);
  }
  LocalHttpServer server_;
};

TEST_F(FetchValueTest, AnswersOfBothClients) {
  struct Case {
    const char* what;
    FetchClient client;
    const char* path;
    bool follow;
    int status;
    // No value means the final answer named no redirect target. That holds for a followed redirect
    // too, since the value describes the answer from "/target" and not the 302 before it.
    std::optional<std::string> location;
    std::string body;
  };
  // The clients differ on the "/gbk" page: the request object hands over the bytes D6 D0
  // untouched, while the session decodes them by the charset in the meta tag and returns "中" as
  // UTF-8. Code that switches client must allow for this.
  const Case cases[] = {
      {"object, redirect followed", FetchClient::kRequestObject, "/moved", true, 200, std::nullopt, "target body"},
      {"object, redirect kept", FetchClient::kRequestObject, "/moved", false, 302, "/target", "moved"},
      {"object, no redirect to keep", FetchClient::kRequestObject, "/target", false, 200, std::nullopt,
       "target body"},
      {"object, 404", FetchClient::kRequestObject, "/missing", true, 404, std::nullopt, "no"},
      {"object, declared charset left as sent", FetchClient::kRequestObject, "/gbk", true, 200, std::nullopt,
       "<meta charset=gbk>\xD6\xD0"},
      {"session, redirect followed", FetchClient::kSession, "/moved", true, 200, std::nullopt, "target body"},
      {"session, redirect kept", FetchClient::kSession, "/moved", false, 302, "/target", "moved"},
      {"session, 404", FetchClient::kSession, "/missing", true, 404, std::nullopt, "no"},
      {"session, declared charset made UTF-8", FetchClient::kSession, "/gbk", true, 200, std::nullopt,
       "<meta charset=gbk>中"},
  };
  for (const Case& c : cases) {
    const FetchedBody answer = Get(c.path, c.client, c.follow);
    EXPECT_EQ(answer.status, c.status) << c.what;
    EXPECT_EQ(answer.location, c.location) << c.what;
    EXPECT_EQ(answer.body, c.body) << c.what;
    // A 404 is a complete answer, so it has no fault and no error text; callers have to look at
    // the status as well.
    EXPECT_EQ(answer.fault, TransferFault::kNone) << c.what;
    EXPECT_EQ(answer.error, "") << c.what;
    EXPECT_NE(answer.headers.find("Content-Length"), std::string::npos) << c.what;
  }
  const FetchedBody target = Get("/target", FetchClient::kSession);
  EXPECT_NE(target.headers.find("X-Kind: target"), std::string::npos);
}

// The caller's lines go out, and each client fills in its own defaults beside them.
TEST_F(FetchValueTest, CallerLinesAndEachClientsDefaults) {
  struct Case {
    FetchClient client;
    std::string defaultAgent;
  };
  const Case cases[] = {
      {FetchClient::kRequestObject, "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"},
      {FetchClient::kSession, "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
  };
  for (const Case& c : cases) {
    FetchRequest request;
    request.address = server_.Url("/target");
    request.client = c.client;
    // Lines are separated by CR LF, with none after the last one.
    request.headers = "X-Probe: 1\r\nReferer: http://127.0.0.1/page";
    // Stops on failure because Last() would otherwise describe some earlier request.
    ASSERT_EQ(Fetch(request).status, 200);
    const test::RecordedRequest got = server_.Last();
    EXPECT_EQ(got.Value("X-Probe"), "1");
    EXPECT_EQ(got.Value("Referer"), "http://127.0.0.1/page");
    EXPECT_EQ(got.Value("User-Agent"), c.defaultAgent);
    // This replaces the whole block of lines, so the probe and referer are gone and the agent now
    // comes from the caller in place of the client's default.
    request.headers = "User-Agent: ours";
    ASSERT_EQ(Fetch(request).status, 200);
    EXPECT_EQ(server_.Last().Value("User-Agent"), "ours");
  }
}

TEST_F(FetchValueTest, FailuresComeBackAsValues) {
  test::RefusingPort refusing;
  ASSERT_GT(refusing.Port(), 0);
  const std::string refused = "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/";

  FetchRequest request;
  request.address = refused;
  // No client is chosen here, so this covers the default one, which reports a refused connection
  // with a fault of its own.
  FetchedBody answer = Fetch(request);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.fault, TransferFault::kNoConnection);
  EXPECT_EQ(answer.error, "no connection");
  EXPECT_EQ(answer.body, "");

  // The same refused port through the session gives the general fault kOther, and the cause shows
  // in the error text alone.
  request.client = FetchClient::kSession;
  answer = Fetch(request);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.fault, TransferFault::kOther);
  EXPECT_EQ(answer.error, kHttpError711);
  EXPECT_EQ(answer.body, "");

  request.address = "not an address";
  answer = Fetch(request);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.error, kHttpError701);

  // A body that broke off: the session keeps its answer's status and the part that came.
  answer = Get("/stops", FetchClient::kSession);
  EXPECT_EQ(answer.fault, TransferFault::kCut);
  EXPECT_EQ(answer.error, kHttpError713);
  // The status stays 200 although 995 bytes are absent, so a caller that looks at the status alone
  // would take "first" for the whole body. The fault has to be checked too.
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "first");
  answer = Get("/stops", FetchClient::kRequestObject);
  EXPECT_EQ(answer.fault, TransferFault::kCut);
  EXPECT_EQ(answer.error, "body cut off");
}

// A sink takes the answer's body in place of the value; a cancel breaks a silent request off.
TEST_F(FetchValueTest, SinkAndCancel) {
  HeadersOnlySink headersOnly;
  FetchRequest request;
  request.address = server_.Url("/target");
  request.sink = &headersOnly;
  FetchedBody answer = Fetch(request);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "");
  // The headers still come back in the value when a sink is set; the body is what it diverts.
  EXPECT_NE(answer.headers.find("X-Kind: target"), std::string::npos);

  test::SilentPort silent;
  ASSERT_GT(silent.Port(), 0);
  // Written by one thread while Fetch runs in another, hence atomic. It must outlive both the
  // request, which holds its address, and the thread, which captures it by reference.
  std::atomic<bool> cancel{false};
  FetchRequest silentRequest;
  silentRequest.address = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/";
  silentRequest.cancel = &cancel;
  std::thread canceller([&] {
    // The pause gives the request time to reach the silent port, so that the cancel meets a wait
    // in progress and not a request yet to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  answer = Fetch(silentRequest);
  // Joined before the checks, because destroying a thread that is still joinable ends the whole
  // process.
  canceller.join();
  EXPECT_EQ(answer.fault, TransferFault::kCancelled);
  EXPECT_EQ(answer.status, 0);
  // Five seconds is far below the clients' designed time-outs of 15 and 30 seconds, so an early
  // return points to the cancel and not to a time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace tavrimo
