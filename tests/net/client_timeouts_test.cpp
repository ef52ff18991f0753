// The clients' own time-outs against a server that takes the connection and never answers: waited out once at the
// designed values (the window tests run them short), and the shorter values a test sets reach both clients.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "local_http_server.h"
#include "net/client_timeouts.h"
#include "net/request_object_fetch.h"
#include "net/win_http_session.h"

namespace tavrimo {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

struct GaveUp {
  bool failed = false;  // no answer was taken for one
  milliseconds after{0};
};

GaveUp SessionOn(const std::string& url) {
  const auto start = Clock::now();
  Text status;
  const Text body = WinHttpSession(url, {.statusText = &status});
  return {body.empty() && status != "200 OK", std::chrono::duration_cast<milliseconds>(Clock::now() - start)};
}

GaveUp RequestObjectOn(const std::string& url) {
  const auto start = Clock::now();
  int status = -1;
  const ByteSet body = RequestObjectFetch(url, {.statusCode = &status});
  return {body.empty() && status == 0, std::chrono::duration_cast<milliseconds>(Clock::now() - start)};
}

// Both clients at once against their own silent port, so that the longer wait bounds the test.
struct BothGaveUp {
  GaveUp session;
  GaveUp requestObject;
};

BothGaveUp AgainstSilentPorts() {
  test::SilentPort forSession;
  test::SilentPort forRequestObject;
  EXPECT_GT(forSession.Port(), 0);
  EXPECT_GT(forRequestObject.Port(), 0);
  auto session =
      std::async(std::launch::async, SessionOn, "http://127.0.0.1:" + std::to_string(forSession.Port()) + "/");
  auto requestObject = std::async(std::launch::async, RequestObjectOn,
                                  "http://127.0.0.1:" + std::to_string(forRequestObject.Port()) + "/");
  return {session.get(), requestObject.get()};
}

TEST(ClientTimeouts, ASilentServerIsGivenUpAfterTheDesignedTimeOutOfEachClient) {
  SetClientTimeouts(ClientTimeouts{});
  const BothGaveUp gaveUp = AgainstSilentPorts();
  EXPECT_TRUE(gaveUp.session.failed);
  EXPECT_GE(gaveUp.session.after, milliseconds(29500)) << "the session client gave up before its 30 s";
  EXPECT_LE(gaveUp.session.after, milliseconds(40000)) << "the session client waited well past its 30 s";
  EXPECT_TRUE(gaveUp.requestObject.failed);
  EXPECT_GE(gaveUp.requestObject.after, milliseconds(14500)) << "the request-object client gave up before its 15 s";
  EXPECT_LE(gaveUp.requestObject.after, milliseconds(25000)) << "the request-object client waited well past its 15 s";
}

TEST(ClientTimeouts, ValuesATestSetsReachBothClientsAndNoneBelowAMillisecond) {
  SetClientTimeouts({.session = milliseconds(2000), .requestObject = milliseconds(1000)});
  const BothGaveUp gaveUp = AgainstSilentPorts();
  EXPECT_TRUE(gaveUp.session.failed);
  EXPECT_GE(gaveUp.session.after, milliseconds(1900));
  EXPECT_LE(gaveUp.session.after, milliseconds(8000));
  EXPECT_TRUE(gaveUp.requestObject.failed);
  EXPECT_GE(gaveUp.requestObject.after, milliseconds(900));
  EXPECT_LE(gaveUp.requestObject.after, milliseconds(7000));
  // A time the caller names still wins over the process's value.
  test::SilentPort silent;
  const auto start = Clock::now();
  int status = -1;
  RequestObjectFetch("http://127.0.0.1:" + std::to_string(silent.Port()) + "/",
                     {.statusCode = &status, .timeoutSeconds = 3});
  EXPECT_GE(Clock::now() - start, milliseconds(2900));
  EXPECT_EQ(status, 0);

  SetClientTimeouts({.session = milliseconds(0), .requestObject = milliseconds(-5)});
  EXPECT_EQ(CurrentClientTimeouts().session, ClientTimeouts{}.session);
  EXPECT_EQ(CurrentClientTimeouts().requestObject, ClientTimeouts{}.requestObject);
}

}  // namespace
}  // namespace tavrimo
