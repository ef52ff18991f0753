// The fake video service answers the way the tool's roads expect, and its faults switch on per path.
#include "fake_service/fake_video_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "fake_service/fake_page_parts.h"
#include "script/json_document.h"

namespace tavrimo::fake {
namespace {

// Each test gets a fixture of its own, since GoogleTest builds a new object for every TEST_F, so
// faults and counters set by one test do not reach the next. The service listens on loopback and
// holds one user, 42, with two posts: "va" with a body of 1000 bytes and "vb" with one of 10.
class FakeServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeUser user;
    user.videos = {fake::VideoPost("va", "第一个视频", 1000), {"vb", std::nullopt, 1, 10, "", std::nullopt, 0}};
    service.AddUser("42", user);
    // Starting comes before the client is built, because the client is given the port the running
    // service reports. A failed ASSERT in SetUp also makes GoogleTest skip the test body, so no
    // test runs against a service that did not start.
    ASSERT_TRUE(service.Start());
    client = std::make_unique<httplib::Client>("127.0.0.1", service.Port());
  }
  // Declared before the client, so it is destroyed after it: members go in reverse order, and the
  // client closes its connection while the service still exists.
  FakeVideoService service;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(FakeServiceTest, ShortLinkRedirectPageNamesTheHomepage) {
  // httplib does not follow redirects unless told to, so the test sees the 302 itself and can
  // compare its Location and body.
  auto res = client->Get("/s/42/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 302);
  EXPECT_EQ(res->get_header_value("Location"), service.HomepageLink("42"));
  EXPECT_NE(res->body.find("<a href=\"" + service.HomepageLink("42") + "\">"), std::string::npos);
}

TEST_F(FakeServiceTest, ListNeedsThePageSignature) {
  // The signature is left open at the end so that a right and a wrong one can be appended to the
  // same request. With all else equal, the 403 below can come from the signature alone.
  std::string path = "/web/api/v2/aweme/post/?user_id=42&count=21&_signature=";
  auto good = client->Get(path + FakeVideoService::Signature("42"));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->status, 200);
  EXPECT_NE(good->body.find("\"share_desc\":\"第一个视频\""), std::string::npos);
  EXPECT_NE(good->body.find(service.PlayAddress("va")), std::string::npos);
  auto bad = client->Get(path + "wrong");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 403);
  // User 7 was never added, but the signature is the right one for "7". The request therefore
  // passes the signature check, and the 404 tells an unknown user apart from a forged request,
  // which gets 403.
  auto unknown = client->Get("/web/api/v2/aweme/post/?user_id=7&_signature=" + FakeVideoService::Signature("7"));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  auto page = client->Get("/share/user/42?share_type=link");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("_signature="), std::string::npos);
}

TEST_F(FakeServiceTest, PlayRedirectsToMediaWhoseBytesAreKnown) {
  auto play = client->Get("/play/?video_id=va&line=0");
  ASSERT_TRUE(play);
  EXPECT_EQ(play->status, 302);
  EXPECT_EQ(play->get_header_value("Location"), service.MediaAddress("va"));
  auto media = client->Get("/media/va.mp4");
  ASSERT_TRUE(media);
  // The media bytes follow from the id and the size, so the test can compute the expected body
  // instead of storing it. The next check shows that two ids differ at equal length, so a body
  // served for the wrong video would be noticed.
  EXPECT_EQ(media->body, FakeVideoService::MediaBytes("va", 1000));
  EXPECT_NE(FakeVideoService::MediaBytes("va", 64), FakeVideoService::MediaBytes("vb", 64));
  // Two requests were made, but the redirect at /play/ does not count as a media request. With one
  // body sent, the gauge of simultaneous bodies peaks at 1.
  EXPECT_EQ(service.MediaRequestsStarted(), 1);
  EXPECT_EQ(service.MaxConcurrentMedia(), 1);
}

// Every logged arrival is bracketed between two clock readings. If the first is 1000, the request
// leaves after the pause, at 1030 or later; if the answer is in at 1035, the arrival must lie
// between 1030 and 1035. A log that stamped an earlier moment than the arrival would fall below
// the lower bound.
TEST_F(FakeServiceTest, TheTimedLogSaysWhenEachRequestArrived) {
  const auto unixMs = [] {
    // Wall-clock milliseconds, since they are compared with the log's arrivedMs. Cutting to whole
    // milliseconds does not spoil the bound, because adding exactly 30 ms to a time adds exactly
    // 30 to its truncated value.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  std::vector<std::pair<long long, long long>> windows;  // each request's send and answer
  for (const char* path : {"/s/42/", "/play/?video_id=va&line=0"}) {
    const long long sent = unixMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(client->Get(path));
    windows.push_back({sent, unixMs()});
  }
  const std::vector<FakeVideoService::LoggedRequest> timed = service.TimedRequestLog();
  // An ASSERT, because the lines below index timed[0] and timed[1] and would read past the end of
  // a shorter log.
  ASSERT_EQ(timed.size(), 2u);
  EXPECT_EQ(timed[0].line, "GET /s/42/");
  // The log writes the query in the order of the parameter names, not as it was sent:
  // video_id=va&line=0 is logged as line=0&video_id=va. Tests that compare log lines must write
  // them in that order.
  EXPECT_EQ(timed[1].line, "GET /play/?line=0&video_id=va");
  for (std::size_t k = 0; k < timed.size(); ++k) {
    EXPECT_GE(timed[k].arrivedMs, windows[k].first + 30) << timed[k].line;
    EXPECT_LE(timed[k].arrivedMs, windows[k].second) << timed[k].line;
  }
}

// Three faults of different kinds are active at once, each on its own path, and each request must
// meet only its own. The paths are given without extension: the fault set on /media/va acts on
// /media/va.mp4.
TEST_F(FakeServiceTest, FaultsApplyToTheirPathOnly) {
  Fault notFound;
  notFound.status = 404;
  service.SetFault("/media/va", notFound);
  Fault drop;
  drop.kind = Fault::Kind::kDropMidBody;
  service.SetFault("/media/vb", drop);
  Fault location;
  location.kind = Fault::Kind::kLocation;
  // A Location with another scheme is handed out exactly as given. The client does not follow it,
  // so the test only reads the header.
  location.body = "file:///etc/passwd";
  service.SetFault("/play/", location);

  auto missing = client->Get("/media/va.mp4");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  auto broken = client->Get("/media/vb.mp4");
  // httplib reports a body that stops early as an error, so the result is empty and has no status
  // or headers to look at.
  EXPECT_FALSE(broken);  // the body ends before its announced length
  auto play = client->Get("/play/?video_id=va");
  ASSERT_TRUE(play);
  EXPECT_EQ(play->get_header_value("Location"), "file:///etc/passwd");
  service.ClearFaults();
  auto fine = client->Get("/media/vb.mp4");
  ASSERT_TRUE(fine);
  // Once the faults are cleared, the same path that broke off serves its whole body again, the 10
  // bytes that SetUp gave "vb".
  EXPECT_EQ(fine->body.size(), 10u);
}

TEST_F(FakeServiceTest, OwnPlayAddressesStandInTheListAndRedirectLikeTheSharedOne) {
  service.SetPlayAddress("va", service.OwnPlayAddress("va"));
  service.SetPlayAddress("vb", "javascript:alert(1)");
  auto list = client->Get("/web/api/v2/aweme/post/?user_id=42&_signature=" + FakeVideoService::Signature("42"));
  ASSERT_TRUE(list);
  // The quotes around the address make this a match of the whole JSON string, not of a part of a
  // longer address. The next check adds that the shared address of "va" is gone, so the own one
  // replaces it and is not merely added.
  EXPECT_NE(list->body.find("\"" + service.OwnPlayAddress("va") + "\""), std::string::npos);
  EXPECT_EQ(list->body.find(service.PlayAddress("va")), std::string::npos);
  auto own = client->Get("/play/va");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 302);
  EXPECT_EQ(own->get_header_value("Location"), service.MediaAddress("va"));
  Fault gone;
  gone.status = 404;
  // Both /play/va and /play/?video_id=va lead to the same media. The fault is set on the first
  // only, and the last request shows that the second still redirects.
  service.SetFault("/play/va", gone);
  auto faulted = client->Get("/play/va");
  ASSERT_TRUE(faulted);
  EXPECT_EQ(faulted->status, 404);
  auto shared = client->Get("/play/?video_id=va&line=0");
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->status, 302) << "the fault is the own address's only";
}

TEST_F(FakeServiceTest, ShortAndTricklingBodies) {
  Fault shortBody;
  shortBody.kind = Fault::Kind::kShortBody;
  shortBody.body = std::string(5000, 's');
  // The fake announces one byte more than it sends: 5001 announced, 5000 delivered. This is the
  // smallest possible gap, so a client that compares lengths loosely would take the body for
  // complete.
  shortBody.missingBytes = 1;
  service.SetFault("/media/va", shortBody);
  std::size_t received = 0;
  // The receiver counts the bytes as they come in, because a failed result carries no response
  // whose body could be measured afterwards.
  auto cut = client->Get("/media/va.mp4", [&](const char*, std::size_t length) {
    received += length;
    return true;
  });
  EXPECT_FALSE(cut) << "the body ends one byte before its announced length";
  EXPECT_EQ(received, 5000u);

  Fault trickle;
  trickle.kind = Fault::Kind::kTrickle;
  trickle.body = FakeVideoService::MediaBytes("vb", 50000);
  // 50000 bytes in pieces of 10000 make five pieces. At 20 ms each they take at least 100 ms, the
  // bound checked below; pauses between the pieces alone would be four and give just 80 ms.
  trickle.pieceBytes = 10000;
  trickle.stallMs = 20;
  service.SetFault("/media/vb", trickle);
  auto started = std::chrono::steady_clock::now();
  auto slow = client->Get("/media/vb.mp4");
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->body, trickle.body);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
  // The cut body and the slow one were fetched one after the other, so the peak stays at 1. A cut
  // body that was still counted as running would have raised it to 2.
  EXPECT_EQ(service.MaxConcurrentMedia(), 1);
}

// The media bodies' own modes: faults that pass after some requests, Range, the pace cap and the counters.
class MediaBodyTest : public ::testing::Test {
 protected:
  // Two fifths of this size are exactly 20000, the length expected of a body that is cut once. The
  // range tests ask for the rest from that same offset.
  static constexpr std::size_t kSize = 50000;

  void SetUp() override {
    FakeUser user;
    FakeVideo video = VideoPost("m1", "有多种清晰度", kSize);
    // Gives the video its qualities, and with them the addresses of the form
    // /media/m1/normal_720_0.mp4. A video without them answers 404 there.
    video.qualities = true;
    user.videos = {video};
    service.AddUser("42", user);
    ASSERT_TRUE(service.Start());
  }

  // What one request brought, in a form that also describes a failure: when the connection breaks
  // off, whole is false, status stays 0 and the headers stay empty, but body still holds the bytes
  // received so far.
  struct Answer {
    bool whole = false;  // the client got the announced body
    int status = 0;
    std::string body;    // what arrived, whole or not
    std::string retryAfter;
    std::string contentRange;
    std::string etag;
    std::string lastModified;
  };

  // One request on a connection of its own.
  Answer Get(const std::string& path, const std::string& range = "", const std::string& ifRange = "") {
    // A client local to the call lets two threads fetch at once without sharing any client state,
    // which the pace test relies on.
    httplib::Client client("127.0.0.1", service.Port());
    httplib::Headers headers;
    if (!range.empty()) headers.emplace("Range", range);
    if (!ifRange.empty()) headers.emplace("If-Range", ifRange);
    Answer answer;
    // The receiver overload is what keeps the bytes of a body that breaks off, since the result is
    // then empty. Returning true asks for more; false would cancel the transfer and look like a
    // failure.
    auto result = client.Get(path.c_str(), headers, [&](const char* data, std::size_t length) {
      answer.body.append(data, length);
      return true;
    });
    answer.whole = static_cast<bool>(result);
    if (result) {
      answer.status = result->status;
      answer.retryAfter = result->get_header_value("Retry-After");
      answer.contentRange = result->get_header_value("Content-Range");
      answer.etag = result->get_header_value("ETag");
      answer.lastModified = result->get_header_value("Last-Modified");
    }
    return answer;
  }

  // Waits until done() holds, for at most five seconds.
  static bool WaitFor(const std::function<bool()>& done) {
    // The steady clock keeps the limit of five seconds independent of changes to the wall clock.
    // The condition is tested before the deadline, so one that already holds returns true at once,
    // however late it is.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  FakeVideoService service;
};

// Each case lists the answers expected from request to request, and the list is run through on two
// paths under the one fault set on /media/m1. The second path must start from the first answer
// again, which shows that the fault counts requests per path and not in total.
TEST_F(MediaBodyTest, FaultsThatPassAfterSomeRequestsCountEachPathOnItsOwn) {
  const std::string whole = FakeVideoService::MediaBytes("m1", kSize);
  auto fault = [](Fault::Kind kind, int status, int times, const std::string& retryAfter) {
    Fault made;
    made.kind = kind;
    made.status = status;
    made.times = times;
    made.retryAfter = retryAfter;
    return made;
  };
  struct Expected {
    int status;  // 0: the connection broke off
    std::size_t received;
    std::string retryAfter;
  };
  // For "503 twice" the times value of 2 gives 503, 503 and then 200 on either path. "Cut once"
  // sends 20000 of the 50000 bytes, then the whole body twice. A plain 404 does not wear off, so
  // it repeats for as long as it is asked for.
  const struct Case {
    const char* what;
    Fault fault;
    std::vector<Expected> answers;
  } cases[] = {
      {"cut once",
       fault(Fault::Kind::kCutOnce, 0, 0, ""),
       {{0, kSize * 2 / 5, ""}, {200, kSize, ""}, {200, kSize, ""}}},
      {"503 twice", fault(Fault::Kind::kStatusFirst, 503, 2, ""), {{503, 0, ""}, {503, 0, ""}, {200, kSize, ""}}},
      {"429 with Retry-After", fault(Fault::Kind::kStatusFirst, 429, 1, "3"), {{429, 0, "3"}, {200, kSize, ""}}},
      {"404", fault(Fault::Kind::kStatus, 404, 0, ""), {{404, 0, ""}, {404, 0, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One service runs through all the cases, so without this reset the requests and bytes of the
    // case before would be added to those checked below.
    service.ResetBodyCounters();
    service.SetFault("/media/m1", c.fault);
    std::size_t sent = 0;
    for (const std::string path : {"/media/m1.mp4", "/media/m1/normal_720_0.mp4"}) {
      SCOPED_TRACE(path);
      for (std::size_t k = 0; k < c.answers.size(); ++k) {
        SCOPED_TRACE(k);
        const Expected& expected = c.answers[k];
        const Answer answer = Get(path);
        // An error status is still a complete answer, so whole is true for 404, 429 and 503. It is
        // false only for the body that was cut, whose expected status is 0.
        EXPECT_EQ(answer.whole, expected.status != 0);
        EXPECT_EQ(answer.status, expected.status);
        EXPECT_EQ(answer.retryAfter, expected.retryAfter);
        if (expected.status == 0 || expected.status == 200) {
          ASSERT_EQ(answer.body.size(), expected.received);
          // The quality has the same length as the main body but other bytes, so the comparison
          // must pick the right source. Comparing sizes would not notice that one was served for
          // the other.
          const std::string bytes =
              path == "/media/m1.mp4" ? whole : FakeVideoService::QualityBytes("m1", "normal_720_0", kSize);
          // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of up to
          // 50000 bytes. The expected text of a cut body is simply the beginning of the whole one.
          EXPECT_TRUE(answer.body == bytes.substr(0, expected.received));
          sent += expected.received;
        }
      }
      EXPECT_EQ(service.RequestsOf(path), static_cast<int>(c.answers.size()));
    }
    // The counter holds the media bytes that went out, with a cut body counted by what was sent.
    // For "cut once" each path sends 20000 + 50000 + 50000, so both together make 240000; with
    // "503 twice" only the two whole bodies count, which makes 100000.
    EXPECT_EQ(service.BodyBytesSent("/media/m1.mp4") + service.BodyBytesSent("/media/m1/normal_720_0.mp4"), sent);
    // Setting the fault again starts its count again.
    service.SetFault("/media/m1", c.fault);
    // By now this path has used up its faults and would answer 200 in the cases that wear off.
    // Getting the first answer of the list again shows that setting the same fault also resets its
    // count.
    EXPECT_EQ(Get("/media/m1.mp4").status, c.answers[0].status);
  }
  service.ClearFaults();
  service.ResetBodyCounters();
  EXPECT_EQ(service.MostBodiesInFlight(), 0) << "every body, whole or cut, has left the gauge";
}

// The range rules as a table: an open end runs to the last byte, an end beyond the body is pulled
// back to it, a start at or after the size gives 416 with the size alone, and a suffix or an
// ignored Range gets the whole body with 200. Both ends are inclusive, so 100-199 is 100 bytes and
// 40000-90000 becomes 40000-49999, which is 10000.
TEST_F(MediaBodyTest, RangeAsksForTheRestOfABodyUnlessIgnored) {
  const std::string whole = FakeVideoService::MediaBytes("m1", kSize);
  const std::string image = FakeVideoService::ImageBytes("m1", 1);
  const struct Case {
    const char* path;
    const char* range;
    bool honoured;
    int status;
    std::string contentRange;
    std::string body;
  } cases[] = {
      {"/media/m1.mp4", "bytes=20000-", true, 206, "bytes 20000-49999/50000", whole.substr(20000)},
      {"/media/m1.mp4", "bytes=0-", true, 206, "bytes 0-49999/50000", whole},
      {"/media/m1.mp4", "bytes=49999-", true, 206, "bytes 49999-49999/50000", whole.substr(49999)},
      {"/media/m1.mp4", "bytes=100-199", true, 206, "bytes 100-199/50000", whole.substr(100, 100)},
      {"/media/m1.mp4", "bytes=40000-90000", true, 206, "bytes 40000-49999/50000", whole.substr(40000)},
      {"/media/m1.mp4", "bytes=50000-", true, 416, "bytes */50000", ""},
      {"/media/m1.mp4", "bytes=-500", true, 200, "", whole},  // a suffix is answered whole
      {"/media/m1.mp4", "bytes=20000-", false, 200, "", whole},
      {"/image/m1/1.jpeg", "bytes=10-", true, 206, "bytes 10-" + std::to_string(image.size() - 1) + "/" +
                                                       std::to_string(image.size()), image.substr(10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.range + (c.honoured ? "" : " ignored"));
    service.SetRangeHonoured(c.honoured);
    service.ResetBodyCounters();
    const Answer answer = Get(c.path, c.range);
    // Holds for the 416 too, since a refusal with an empty body is still a complete answer.
    ASSERT_TRUE(answer.whole);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.contentRange, c.contentRange);
    EXPECT_TRUE(answer.body == c.body) << answer.body.size() << " bytes";
    // What counts is the part sent and not the size of the file: 30000 for bytes=20000-, and 0 for
    // the refused range.
    EXPECT_EQ(service.BodyBytesSent(c.path), c.body.size());
  }
}

// A Range with If-Range gets its part only for the body's own strong ETag or its Last-Modified, the whole body
// otherwise, unless the fake is told to ignore If-Range.
TEST_F(MediaBodyTest, IfRangeServesAPartOnlyForTheBodysOwnValidator) {
  using Validators = FakeVideoService::Validators;
  const std::string whole = FakeVideoService::MediaBytes("m1", kSize);
  const std::string path = "/media/m1.mp4";
  service.SetMediaValidators(Validators::kStrongETag);
  // A request without Range reads the validators that the table below sends back, so the test does
  // not depend on how the fake forms them.
  const Answer plain = Get(path);
  ASSERT_EQ(plain.status, 200);
  // A strong ETag begins with its quote, while a weak one begins with W/. Checking the first
  // character therefore also rules out a weak tag here.
  ASSERT_TRUE(plain.etag.size() > 2 && plain.etag.front() == '"' && plain.etag.back() == '"') << plain.etag;
  ASSERT_FALSE(plain.lastModified.empty());
  // If-Range asks for a strong comparison, so a tag marked W/ does not earn a part, whether the
  // client or the service marked it. That is why "its ETag sent weak" and "a weak ETag's strong
  // form" both get 200 although the quoted text is the same.
  const struct Case {
    const char* what;
    Validators validators;
    bool honoured;
    std::string ifRange;
    int status;
    bool sendsETag;
  } cases[] = {
      {"its strong ETag", Validators::kStrongETag, true, plain.etag, 206, true},
      {"another ETag", Validators::kStrongETag, true, "\"other\"", 200, true},
      {"its ETag sent weak", Validators::kStrongETag, true, "W/" + plain.etag, 200, true},
      {"its Last-Modified", Validators::kStrongETag, true, plain.lastModified, 206, true},
      {"another date", Validators::kStrongETag, true, "Mon, 01 Jan 2024 00:00:00 GMT", 200, true},
      {"a weak ETag's strong form", Validators::kWeakETag, true, plain.etag, 200, true},
      {"Last-Modified only, its date", Validators::kLastModifiedOnly, true, plain.lastModified, 206, false},
      {"no validators", Validators::kNone, true, plain.lastModified, 200, false},
      {"If-Range ignored", Validators::kStrongETag, false, "\"other\"", 206, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    service.SetMediaValidators(c.validators);
    service.SetIfRangeHonoured(c.honoured);
    const Answer answer = Get(path, "bytes=20000-", c.ifRange);
    ASSERT_TRUE(answer.whole);
    EXPECT_EQ(answer.status, c.status);
    // The status decides which body is right: 206 must bring only the 30000 bytes from offset
    // 20000, and 200 all 50000. A client that appended a 200 body to its first part would end up
    // with 70000 bytes.
    EXPECT_TRUE(answer.body == (c.status == 206 ? whole.substr(20000) : whole)) << answer.body.size() << " bytes";
    EXPECT_EQ(!answer.etag.empty(), c.sendsETag);
    // A search limited to position 0 is a test for a prefix. For an answer without ETag it finds
    // nothing, so the comparison is false, as it should be for the modes that send no tag.
    EXPECT_EQ(answer.etag.rfind("W/", 0) == 0, c.validators == Validators::kWeakETag);
    EXPECT_EQ(answer.lastModified.empty(), c.validators == Validators::kNone);
  }
  // A body that changes after its cut: another ETag and date, its bytes flipped, the old ETag no longer matching.
  service.SetMediaValidators(Validators::kStrongETag);
  service.SetIfRangeHonoured(true);
  Fault changes;
  changes.kind = Fault::Kind::kChangedAfterCut;
  // Plays out a download whose source changes between two attempts. The first request is cut and,
  // from then on, the path serves other bytes with other validators. The old ETag must then bring
  // the whole new body, because joining the new rest to the old beginning would mix two files.
  service.SetFault("/media/m1", changes);
  EXPECT_FALSE(Get(path).whole);
  const Answer changed = Get(path, "bytes=20000-", plain.etag);
  EXPECT_EQ(changed.status, 200);
  EXPECT_TRUE(changed.body == FakeVideoService::ChangedBytes(whole));
  EXPECT_NE(changed.etag, plain.etag);
  EXPECT_NE(changed.lastModified, plain.lastModified);
  // With the new ETag the same Range is honoured again, and the part comes from the changed bytes.
  // The 200 before was thus due to the outdated tag and not to a Range switched off.
  const Answer part = Get(path, "bytes=20000-", changed.etag);
  EXPECT_EQ(part.status, 206);
  EXPECT_TRUE(part.body == FakeVideoService::ChangedBytes(whole).substr(20000));
}

// Two bodies are sent at once under a cap, to check both that each is slowed down and that the
// gauge sees them overlap. The second part of the test repeats the fetches one after the other,
// where the peak must be 1.
TEST_F(MediaBodyTest, PaceCapHoldsEachBodyBackAndTheGaugeSeesThemOverlap) {
  constexpr std::size_t kRate = 50000;  // a body of kSize takes a second
  service.SetMediaRate(kRate);
  const std::string paths[] = {"/media/m1.mp4", "/media/m1/" + FakeVideoService::TopGear(true) + ".mp4"};
  // Sized before the threads start, so each thread writes only to its own element and no lock is
  // needed. The results are read after both joins, which also make the writes visible here.
  std::vector<Answer> answers(2);
  std::vector<std::chrono::milliseconds> took(2);
  auto fetch = [&](int k) {
    const auto start = std::chrono::steady_clock::now();
    answers[k] = Get(paths[k]);
    took[k] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  };
  std::thread first(fetch, 0);
  // The second fetch starts only when the first body is known to be on its way. Starting both
  // threads together would leave their overlap to the scheduler, and the peak of 2 expected below
  // could fail by chance.
  ASSERT_TRUE(WaitFor([&] { return service.BodyBytesSent(paths[0]) > 0; }));
  // Under half the body, 25000 bytes, may be out at this moment. A fake that sent everything first
  // and then waited would pass the check on the duration but fail here.
  EXPECT_LT(service.BodyBytesSent(paths[0]), kSize / 2) << "the body goes out piece by piece";
  std::thread second(fetch, 1);
  first.join();
  second.join();
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(paths[k]);
    EXPECT_TRUE(answers[k].whole);
    EXPECT_EQ(answers[k].body.size(), kSize);
    // 50000 * 1000 / 50000 gives 1000 ms, less 100 ms of tolerance, so each body must take at
    // least 900 ms.
    EXPECT_GE(took[k], std::chrono::milliseconds(kSize * 1000 / kRate - 100));
  }
  EXPECT_EQ(service.MostBodiesInFlight(), 2);

  service.SetMediaRate(0);
  service.ResetBodyCounters();
  EXPECT_EQ(service.MostBodiesInFlight(), 0);
  EXPECT_EQ(service.RequestsOf(paths[0]), 0);
  EXPECT_EQ(service.BodyBytesSent(paths[0]), 0u);
  // The fetches run in sequence after the reset, so a peak of 1 shows that the gauge measures
  // simultaneous bodies and not the number of requests.
  for (const std::string& path : paths) EXPECT_TRUE(Get(path).whole);
  EXPECT_EQ(service.MostBodiesInFlight(), 1) << "one after the other";
}

// The 2020 and today's generations: a user of each, and a browser stand-in that signs as the security script does.
class GenerationsTest : public ::testing::Test {
 protected:
  // Used both to sign an address and as the User-Agent header, since today's list accepts a
  // signature only from the agent it was made for. Signed and Get share it as their default so
  // that the two agree unless a test wants them to differ.
  static constexpr char kAgent[] = "Mozilla/5.0 (X11; Linux x86_64) QtWebEngine/6.4.2 Chrome/102.0.5005.177";

  void SetUp() override {
    service.AddUser(kDemoSecUidToday, DemoUserToday(100));
    service.AddUser(kDemoSecUid2020, DemoUser2020(100));
    ASSERT_TRUE(service.Start());
    client = std::make_unique<httplib::Client>("127.0.0.1", service.Port());
  }

  // Opens today's profile page and keeps its HttpOnly ttwid, as the browser does.
  void OpenProfile(const std::string& secUid = kDemoSecUidToday) {
    // Tests of today's list call this first, because the list is served only with a cookie the
    // service handed out. The helper returns void so that it can use ASSERT; a failure leaves the
    // helper but not the calling test.
    auto page = client->Get("/user/" + secUid);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    // A response may carry several Set-Cookie headers, and reading one by name would return just
    // the first. All of them are walked through to find the ttwid.
    auto cookies = page->headers.equal_range("Set-Cookie");
    for (auto it = cookies.first; it != cookies.second; ++it) {
      if (it->second.rfind("ttwid=", 0) == 0) {
        EXPECT_NE(it->second.find("HttpOnly"), std::string::npos);
        // Keeps the name and value up to the first semicolon. The rest are attributes such as
        // HttpOnly, which are meant for the browser and are not sent back in a Cookie header.
        cookie = it->second.substr(0, it->second.find(';'));
      }
    }
    ASSERT_FALSE(cookie.empty());
  }

  // The address the security script makes of path?query: msToken and, last, a_bogus for the agent.
  std::string Signed(const std::string& pathAndQuery, const std::string& agent = kAgent) {
    // The path ends at the question mark, and the query begins one character later. From /p?a=1
    // come the path /p and the query a=1&msToken=m5Tok-en_1.
    std::string path = pathAndQuery.substr(0, pathAndQuery.find('?'));
    std::string query = pathAndQuery.substr(path.size() + 1) + "&msToken=m5Tok-en_1";
    // The signature covers the query as it stands before a_bogus is added, msToken included.
    // Raising the counter makes every result different, even for an equal query, which is needed
    // because the service serves a signed address once.
    return path + "?" + query + "&a_bogus=" + FakeVideoService::ABogus(query, agent, ++counter);
  }

  httplib::Result Get(const std::string& address, const std::string& agent = kAgent, bool withCookie = true) {
    httplib::Headers headers{{"User-Agent", agent}};
    // A second cookie is sent along, so the service has to find the ttwid among several and cannot
    // take the header as a whole.
    if (withCookie) headers.emplace("Cookie", cookie + "; s_v_web_id=verify_x");
    return client->Get(address.c_str(), headers);
  }

  static std::string ListQuery(const std::string& secUid, const std::string& cursor) {
    return "/aweme/v1/web/aweme/post/?device_platform=webapp&aid=6383&channel=channel_pc_web&sec_user_id=" +
           secUid + "&max_cursor=" + cursor + "&count=18&version_name=17.4.0";
  }

  // Parses an answer that must be a JSON list page.
  static JsonDocument Page(const httplib::Result& answer) {
    // Only EXPECT is possible here, since GoogleTest's ASSERT needs a function that returns void.
    // After a failure the test goes on with the document as it is, and the message shows up to 200
    // characters of the body for diagnosis.
    JsonDocument page;
    EXPECT_TRUE(answer && answer->status == 200 && page.Parse(answer->body))
        << (answer ? answer->body.substr(0, 200) : "no answer");
    return page;
  }

  FakeVideoService service;
  std::unique_ptr<httplib::Client> client;
  std::string cookie;
  int counter = 0;
};

// Today's user is sent to the share address, which redirects once more, and the 2020 user directly
// to the homepage link. The bodies are compared as a whole, so any second anchor or other text
// would fail.
TEST_F(GenerationsTest, ShortLinksAnswerFoundWithTheLocationAsTheirOnlyAnchor) {
  struct Case {
    const char* secUid;
    std::string target;
  } cases[] = {
      {kDemoSecUidToday, service.ShareLink(kDemoSecUidToday)},
      {kDemoSecUid2020, service.HomepageLink(kDemoSecUid2020)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secUid);
    EXPECT_EQ(std::string(c.secUid).rfind("MS4wLjABAAAA", 0), 0u);
    std::string link = service.ProfileShortLink(c.secUid);
    ASSERT_EQ(link.rfind(service.BaseUrl() + "/s/", 0), 0u);
    // The client already knows host and port and wants a path, so the base address is cut off the
    // link. The same is done wherever a test follows an address the service gave out.
    auto answer = client->Get(link.substr(service.BaseUrl().size()));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 302);
    EXPECT_EQ(answer->get_header_value("Location"), c.target);
    EXPECT_EQ(answer->body, "<a href=\"" + c.target + "\">Found</a>.");
  }
  EXPECT_NE(service.ProfileShortLink(kDemoSecUidToday), service.ProfileShortLink(kDemoSecUid2020));
  // The 2018 road is untouched by the codes of the other generations.
  auto old = client->Get("/s/58841646784/");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->get_header_value("Location"), service.HomepageLink("58841646784"));
}

TEST_F(GenerationsTest, TodaysShareAddressRedirectsToAProfilePageWithASecurityScript) {
  std::string share = service.ShareLink(kDemoSecUidToday);
  ASSERT_EQ(share.rfind(service.BaseUrl() + "/share/user/" + kDemoSecUidToday + "?", 0), 0u);
  auto hop = client->Get(share.substr(service.BaseUrl().size()));
  ASSERT_TRUE(hop);
  EXPECT_EQ(hop->status, 302);
  EXPECT_EQ(hop->get_header_value("Location"), service.ProfileLink(kDemoSecUidToday));
  EXPECT_EQ(hop->body, "<a href=\"" + service.ProfileLink(kDemoSecUidToday) + "\">Found</a>.");

  auto page = client->Get("/user/" + std::string(kDemoSecUidToday));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<script src=\"/static/secsdk.js\"></script>"), std::string::npos);
  auto script = client->Get("/static/secsdk.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  // The user exists but belongs to the 2020 generation, so today's profile path answers 404. The
  // page of that user is served directly under /share/user/, without the redirect that today's
  // user gets there.
  auto notToday = client->Get("/user/" + std::string(kDemoSecUid2020));
  ASSERT_TRUE(notToday);
  EXPECT_EQ(notToday->status, 404);
  auto page2020 = client->Get("/share/user/" + std::string(kDemoSecUid2020) + "?share_type=link");
  ASSERT_TRUE(page2020);
  EXPECT_EQ(page2020->status, 200);
  EXPECT_NE(page2020->body.find("/web/api/v2/aweme/post/?sec_uid="), std::string::npos);
}

// Vectors computed by the served security script's bogus() in a JavaScript engine.
TEST(ABogusTest, MatchesTheSecurityScript) {
  // The expected values came from the script, so they tie the C++ version to the JavaScript one.
  // The result is 16 hex digits, a dash and the counter. The second vector has characters outside
  // ASCII, where the two languages store strings differently and could easily drift apart.
  struct Case {
    const char* query;
    const char* agent;
    int counter;
    const char* expected;
  } cases[] = {
      {"device_platform=webapp&aid=6383&sec_user_id=MS4wLjABAAAAxyz&max_cursor=0&count=18&msToken=tok",
       "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) QtWebEngine/6.4.2 "
       "Chrome/102.0.5005.177 Safari/537.36",
       3, "3b4b28588ea84452-3"},
      {"q=中文", "UA", 12, "ccce1b56433b3041-12"},
  };
  for (const Case& c : cases) EXPECT_EQ(FakeVideoService::ABogus(c.query, c.agent, c.counter), c.expected);
  // One input at a time is changed against this base, which shows that query, agent and counter
  // each affect the result.
  std::string base = FakeVideoService::ABogus("a=1", "UA", 1);
  EXPECT_NE(FakeVideoService::ABogus("a=2", "UA", 1), base);
  EXPECT_NE(FakeVideoService::ABogus("a=1", "UB", 1), base);
  EXPECT_NE(FakeVideoService::ABogus("a=1", "UA", 2), base);
}

// The order of the cases matters: "replayed" sends the same address as "signed" and is refused
// only because that one was served before it. The last case signs the same query again and is
// served, so the refusals in between do not lock the browser out.
TEST_F(GenerationsTest, TodaysListServesASignedAddressOnceAndOnlyToTheBrowserThatSignedIt) {
  OpenProfile();
  std::string first = Signed(ListQuery(kDemoSecUidToday, "0"));
  std::string unsignedAddress = ListQuery(kDemoSecUidToday, "0") + "&msToken=m5Tok-en_1";
  // The path /aweme/v1/web/aweme/post/ with its question mark is 26 characters long, so this
  // leaves the bare query. If the path in ListQuery changes, this number must change with it.
  std::string query = ListQuery(kDemoSecUidToday, "0").substr(26) + "&msToken=m5Tok-en_1";
  // The hand-made signatures use the counters 9 and 10, while Signed reaches just 4 in this table.
  // They cannot repeat an earlier signature, so those cases are refused for the place of a_bogus
  // or the lack of msToken and not as replays.
  struct Case {
    const char* what;
    std::string address;
    std::string agent;
    bool withCookie;
    bool served;
  } cases[] = {
      {"signed", first, kAgent, true, true},
      {"replayed", first, kAgent, true, false},
      {"unsigned", unsignedAddress, kAgent, true, false},
      {"another agent", Signed(ListQuery(kDemoSecUidToday, "0")), "Mozilla/5.0 curl", true, false},
      {"without the cookie", Signed(ListQuery(kDemoSecUidToday, "0")), kAgent, false, false},
      {"a_bogus not last", unsignedAddress.substr(0, unsignedAddress.find("&msToken")) + "&a_bogus=" +
                               FakeVideoService::ABogus(query.substr(0, query.find("&msToken")), kAgent, 9) +
                               "&msToken=m5Tok-en_1",
       kAgent, true, false},
      {"without msToken", ListQuery(kDemoSecUidToday, "0") + "&a_bogus=" +
                              FakeVideoService::ABogus(query.substr(0, query.find("&msToken")), kAgent, 10),
       kAgent, true, false},
      {"signed again", Signed(ListQuery(kDemoSecUidToday, "0")), kAgent, true, true},
  };
  int refused = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto answer = Get(c.address, c.agent, c.withCookie);
    ASSERT_TRUE(answer);
    // Refusals also have status 200 and differ only by their empty body, so a client cannot rely
    // on the status to tell whether it got a list.
    EXPECT_EQ(answer->status, 200);
    if (c.served) {
      EXPECT_NE(answer->body.find("\"aweme_list\":["), std::string::npos);
    } else {
      EXPECT_EQ(answer->body, "");
      ++refused;
    }
  }
  // Six of the eight cases are refused, and "signed" and "signed again" are the two pages served.
  EXPECT_EQ(service.RefusedListRequests(), refused);
  EXPECT_EQ(service.ListPagesServed(), 2);

  // A cookie the service never handed out is no cookie.
  cookie = "ttwid=1%7C00000000000000000000000000000000";
  // The address is signed correctly for the agent that sends it, so the invented cookie is the
  // only thing left to cause the refusal.
  auto forged = Get(Signed(ListQuery(kDemoSecUidToday, "0")));
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->body, "");
}

TEST_F(GenerationsTest, TodaysPagesFollowTheCursorChainWithHasMoreWrittenEitherWay) {
  using Form = FakeUser::HasMoreForm;
  // Whether more pages follow may be written as a number or as a boolean, or change from page to
  // page. With the alternating form the three pages read 1, true and 0, so a reader has to accept
  // both within one chain.
  struct Case {
    Form form;
    std::vector<std::string> hasMore;
  } cases[] = {
      {Form::kNumber, {"1", "1", "0"}},
      {Form::kBoolean, {"true", "true", "false"}},
      {Form::kAlternating, {"1", "true", "0"}},
  };
  OpenProfile();
  FakeUser user = DemoUserToday(100);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.form));
    user.hasMoreForm = c.form;
    // Adding the user again under the same id puts the new form in place for this round. The
    // cookie from OpenProfile stays valid, so the page is not opened again.
    service.AddUser(kDemoSecUidToday, user);
    std::string cursor = "0";
    std::vector<std::string> ids;
    std::vector<int> sizes;
    std::vector<std::string> hasMore;
    // The first page is fetched without looking at hasMore, which is still empty then and has no
    // back(). The limit of five pages ends the loop if has_more never turns false.
    for (int page = 0; page < 5 && (page == 0 || hasMore.back() == "1" || hasMore.back() == "true"); ++page) {
      JsonDocument answer = Page(Get(Signed(ListQuery(kDemoSecUidToday, cursor))));
      EXPECT_EQ(answer.GetValue("status_code", true), "0");
      std::string next = answer.GetValue("max_cursor", true);
      // The bound is the largest value of 32 unsigned bits, 4294967295. A client that keeps the
      // cursor in 32 bits would lose part of it and ask for the wrong page.
      EXPECT_GT(std::stoull(next), 0xFFFFFFFFull) << "a cursor is a time in milliseconds";
      // Despite the names, max_cursor is the lower end of a page and min_cursor the upper one. The
      // next request sends max_cursor, and the page after it must begin strictly below that value,
      // so no post is listed twice.
      EXPECT_LE(std::stoull(next), std::stoull(answer.GetValue("min_cursor", true)));
      if (cursor != "0") {
        EXPECT_LT(std::stoull(answer.GetValue("min_cursor", true)), std::stoull(cursor));
      }
      cursor = next;
      hasMore.push_back(answer.GetValue("has_more", true));
      sizes.push_back(answer.Count("aweme_list"));
      for (int i = 0; i < sizes.back(); ++i)
        ids.push_back(answer.GetValue("aweme_list[" + std::to_string(i) + "].aweme_id"));
    }
    EXPECT_EQ(hasMore, c.hasMore);
    // With 18 posts asked for at a time, 41 posts come as 18, 18 and 5.
    EXPECT_EQ(sizes, (std::vector<int>{18, 18, 5}));
    std::vector<std::string> expected;
    for (const FakeVideo& video : user.videos) expected.push_back(video.id);
    EXPECT_EQ(ids, expected) << "every post once, newest first";
  }
  EXPECT_EQ(service.RefusedListRequests(), 0);
}

TEST_F(GenerationsTest, PostsCarryCaptionsShareInfoAndImageOrVideoAddresses) {
  FakeUser user;
  user.generation = Generation::kToday;
  user.videos = {{"101", "分享标题", 3, 100, "", "视频的描述", 0},
                 {"102", std::nullopt, 2, 100, "", "只有描述", 0},
                 {"103", "", 3, 100, "", "图文的描述", 2},
                 {"104", std::nullopt, 3, 100, "", "带音乐的图文", 1}};
  service.AddUser("MS4wLjABAAAAposts", user);
  FakeUser older = user;
  older.generation = Generation::k2020;
  // Both users live in one service, where media and addresses go by post id. The added zero turns
  // 101 into 1010 and keeps the two sets of posts apart.
  for (FakeVideo& video : older.videos) video.id += "0";
  service.AddUser("MS4wLjABAAAAolder", older);
  // Set for one post of today's user, and checked at the very end. The loop over both answers
  // leaves this address out because the older copy of the post does not have it.
  service.SetPlayAddress("102", service.OwnPlayAddress("102"));
  OpenProfile("MS4wLjABAAAAposts");

  JsonDocument today = Page(Get(Signed(ListQuery("MS4wLjABAAAAposts", "0"))));
  JsonDocument then = Page(client->Get("/web/api/v2/aweme/post/?sec_uid=MS4wLjABAAAAolder&count=21&max_cursor=0"
                                       "&aid=1128&_signature=" + FakeVideoService::Signature("MS4wLjABAAAAolder")));
  // The same four posts are read through both generations with one set of checks. What differs is
  // the type number of an image post, 68 today and 2 in 2020.
  struct Case {
    JsonDocument* answer;
    std::string imageType;
  } answers[] = {{&today, "68"}, {&then, "2"}};
  for (const Case& a : answers) {
    JsonDocument& list = *a.answer;
    SCOPED_TRACE(a.imageType);
    ASSERT_EQ(list.Count("aweme_list"), 4);
    std::string video = list.GetValue("aweme_list[0].aweme_id");
    EXPECT_EQ(list.GetValue("aweme_list[0].desc"), "视频的描述");
    EXPECT_EQ(list.GetValue("aweme_list[0].share_info.share_desc"), "分享标题");
    EXPECT_EQ(list.GetValue("aweme_list[0].aweme_type", true), "0");
    EXPECT_EQ(list.GetValue("aweme_list[0].images", true), "null");
    EXPECT_EQ(list.Count("aweme_list[0].video.play_addr.url_list"), 3);
    EXPECT_EQ(list.GetValue("aweme_list[0].video.play_addr.url_list[1]"), service.PlayAddress(video));
    EXPECT_EQ(list.GetValue("aweme_list[0].share_info.share_url"), service.BaseUrl() + "/share/video/" + video + "/");
    EXPECT_NE(list.GetValue("aweme_list[0].share_info.share_link_desc"), "");

    // Post 102 has no share title at all, so the member is absent, while post 103 has an empty
    // one, which appears as an empty string. Readers have to handle the two cases separately.
    EXPECT_FALSE(list.GetSubDocument("aweme_list[1].share_info").HasMember("share_desc"));
    EXPECT_EQ(list.GetValue("aweme_list[1].desc"), "只有描述");

    for (int k : {2, 3}) {
      std::string at = "aweme_list[" + std::to_string(k) + "]";
      std::string id = list.GetValue(at + ".aweme_id");
      EXPECT_EQ(list.GetValue(at + ".aweme_type", true), a.imageType);
      int images = list.Count(at + ".images");
      EXPECT_EQ(images, k == 2 ? 2 : 1);
      for (int n = 0; n < images; ++n) {
        std::string urls = at + ".images[" + std::to_string(n) + "].url_list";
        int count = list.Count(urls);
        ASSERT_GT(count, 1);
        // The address the fake serves an image from is the last of several, and the first is a
        // different one. A reader that simply took the first would miss it.
        EXPECT_EQ(list.GetValue(urls + "[" + std::to_string(count - 1) + "]"), service.ImageAddress(id, n + 1));
        EXPECT_NE(list.GetValue(urls + "[0]"), service.ImageAddress(id, n + 1));
      }
    }
    EXPECT_EQ(list.GetValue("aweme_list[2].video", true), "null") << "an image post without a video";
    EXPECT_EQ(list.GetValue("aweme_list[2].share_info.share_desc"), "");
    EXPECT_EQ(list.Count("aweme_list[3].video.play_addr.url_list"), 3) << "an image post with its music";
  }
  EXPECT_EQ(today.GetValue("aweme_list[1].video.play_addr.url_list[1]"), service.OwnPlayAddress("102"));
}

TEST_F(GenerationsTest, TodaysPostsCarryTheirNumbersTagsCoverAndMusic) {
  FakeUser user;
  user.generation = Generation::kToday;
  user.nickname = "元数据作者";
  user.videos = {{"301", "第一", 3, 100, "", "第一", 0},
                 {"302", "第二", 3, 100, "", "第二", 0},
                 {"303", "没有音乐", 3, 100, "", "没有音乐", 0},
                 {"304", "图文", 3, 100, "", "图文", 2},
                 {"305", "带视频的图文", 3, 100, "", "带视频的图文", 1}};
  service.AddUser("MS4wLjABAAAAdetails", user);
  OpenProfile("MS4wLjABAAAAdetails");
  JsonDocument list = Page(Get(Signed(ListQuery("MS4wLjABAAAAdetails", "0"))));
  ASSERT_EQ(list.Count("aweme_list"), 5);
  std::set<std::int64_t> likes;
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const std::string at = "aweme_list[" + std::to_string(k) + "]";
    const std::string id = list.GetValue(at + ".aweme_id");
    const auto index = static_cast<std::size_t>(k);
    // The numbers depend on the position of the post in the list and not on its id, so the test
    // works out the expected values from the index.
    const FakeVideoService::PostNumbers numbers = FakeVideoService::NumbersOf(index);
    EXPECT_EQ(list.GetValue(at + ".statistics.digg_count", true), std::to_string(numbers.likes));
    EXPECT_EQ(list.GetValue(at + ".statistics.comment_count", true), std::to_string(numbers.comments));
    EXPECT_EQ(list.GetValue(at + ".statistics.share_count", true), std::to_string(numbers.shares));
    EXPECT_EQ(list.GetValue(at + ".statistics.collect_count", true), std::to_string(numbers.collects));
    likes.insert(numbers.likes);
    EXPECT_EQ(list.GetValue(at + ".author.nickname"), "元数据作者");
    ASSERT_EQ(list.Count(at + ".text_extra"), 3);
    EXPECT_EQ(list.GetValue(at + ".text_extra[0].hashtag_name"), FakeVideoService::HashtagsOf(index)[0]);
    EXPECT_EQ(list.GetValue(at + ".text_extra[1].hashtag_name"), "") << "a mention names no hashtag";
    EXPECT_EQ(list.GetValue(at + ".text_extra[2].hashtag_name"), FakeVideoService::HashtagsOf(index)[1]);
    const bool image = k >= 3;
    // Image posts start at index 3. The one at index 4 has a null video and so no cover, while the
    // one at index 3 has a video object with a cover but a duration of 0. An image post can
    // therefore not be recognised by the lack of a video.
    if (image && k % 2 == 0) {
      EXPECT_EQ(list.GetValue(at + ".video", true), "null") << "no video, no cover";
    } else {
      EXPECT_EQ(list.GetValue(at + ".video.duration", true),
                std::to_string(image ? 0 : FakeVideoService::DurationMsOf(index)));
      EXPECT_EQ(list.GetValue(at + ".video.cover.url_list[0]"), service.CoverAddress(id));
      auto cover = client->Get("/cover/" + id + ".jpeg");
      ASSERT_TRUE(cover);
      EXPECT_EQ(cover->status, 200);
      EXPECT_EQ(cover->body, FakeVideoService::CoverBytes(id));
      // FF D8 FF are the bytes a JPEG file starts with, so a check of the file type by content
      // accepts the cover.
      EXPECT_EQ(cover->body.rfind("\xFF\xD8\xFF", 0), 0u);
    }
    EXPECT_NE(list.GetValue(at + ".music.title"), "");
    EXPECT_NE(list.GetValue(at + ".music.author"), "");
    // Read as raw text to show that the list is there even for a post without music, where it is
    // empty. The count alone could not tell an empty list from an absent one.
    ASSERT_EQ(list.GetValue(at + ".music.play_url.url_list", true).rfind('[', 0), 0u);
    EXPECT_EQ(list.Count(at + ".music.play_url.url_list"), FakeVideoService::HasMusic(index) ? 1 : 0);
    if (FakeVideoService::HasMusic(index)) {
      EXPECT_EQ(list.GetValue(at + ".music.play_url.url_list[0]"), service.MusicAddress(id));
      auto music = client->Get("/music/" + id + ".mp3");
      ASSERT_TRUE(music);
      EXPECT_EQ(music->body, FakeVideoService::MusicBytes(id));
    }
  }
  EXPECT_FALSE(FakeVideoService::HasMusic(2));
  EXPECT_GT(likes.size(), 1u);
  // The two comparisons must disagree, so the likes rise and then fall over the first three posts,
  // or the reverse. Sorting by likes thus gives another order than the list in either direction,
  // and a test can tell whether sorting took place.
  EXPECT_NE(FakeVideoService::NumbersOf(0).likes < FakeVideoService::NumbersOf(1).likes,
            FakeVideoService::NumbersOf(1).likes < FakeVideoService::NumbersOf(2).likes)
      << "the likes do not follow the listed order";
  EXPECT_NE(FakeVideoService::CoverBytes("301"), FakeVideoService::CoverBytes("302"));
  // Posts 0 to 3 each had their cover fetched once, and the fifth has none.
  EXPECT_EQ(service.CoverRequests(), 4);
}

TEST_F(GenerationsTest, TodaysPostsListQualitiesClipsAndALonePlayAddressWhenAsked) {
  FakeUser user;
  user.generation = Generation::kToday;
  user.videos = {{"201", "多种清晰度", 3, 3000, "", "多种清晰度", 0},
                 {"202", "只有一种", 3, 3000, "", "只有一种", 0},
                 {"203", "实况图文", 3, 3000, "", "实况图文", 3},
                 {"204", "一个地址", 1, 3000, "", "一个地址", 0}};
  user.videos[0].qualities = true;
  // Images are numbered from 1 here, as in ClipAddress, while the JSON array counts from 0. Of the
  // three images the first and the third get a clip.
  user.videos[2].clipImages = {1, 3};
  service.AddUser("MS4wLjABAAAAmedia", user);
  OpenProfile("MS4wLjABAAAAmedia");
  JsonDocument list = Page(Get(Signed(ListQuery("MS4wLjABAAAAmedia", "0"))));
  ASSERT_EQ(list.Count("aweme_list"), 4);

  const std::vector<FakeQuality>& qualities = FakeVideoService::Qualities();
  ASSERT_EQ(list.Count("aweme_list[0].video.bit_rate"), static_cast<int>(qualities.size()));
  std::vector<std::int64_t> rates;
  // Starts with the main body of the video, so a quality that returned those same bytes would fail
  // the insert below just as two equal qualities would.
  std::set<std::string> bodies = {FakeVideoService::MediaBytes("201", 3000)};
  for (std::size_t k = 0; k < qualities.size(); ++k) {
    const FakeQuality& quality = qualities[k];
    SCOPED_TRACE(quality.gear);
    const std::string at = "aweme_list[0].video.bit_rate[" + std::to_string(k) + "]";
    EXPECT_EQ(list.GetValue(at + ".gear_name"), quality.gear);
    EXPECT_EQ(list.GetValue(at + ".bit_rate", true), std::to_string(quality.bitRate));
    EXPECT_EQ(list.GetValue(at + ".is_h265", true), quality.isH265 ? "1" : "0");
    EXPECT_EQ(list.GetValue(at + ".is_bytevc1", true), quality.isBytevc1 ? "1" : "0");
    EXPECT_EQ(list.GetValue(at + ".play_addr.url_list[0]"), service.QualityAddress("201", quality.gear));
    EXPECT_EQ(list.GetValue(at + ".play_addr.url_list[1]"), service.QualityPlayAddress("201", quality.gear));
    rates.push_back(quality.bitRate);
    auto media = client->Get(service.QualityAddress("201", quality.gear).substr(service.BaseUrl().size()));
    ASSERT_TRUE(media);
    EXPECT_TRUE(media->body == FakeVideoService::QualityBytes("201", quality.gear, 3000));
    EXPECT_TRUE(bodies.insert(media->body).second) << "each quality has bytes of its own";
    auto play = client->Get(service.QualityPlayAddress("201", quality.gear).substr(service.BaseUrl().size()));
    ASSERT_TRUE(play);
    EXPECT_EQ(play->status, 302);
    EXPECT_EQ(play->get_header_value("Location"), service.QualityAddress("201", quality.gear));
  }
  // The qualities are listed in neither rising nor falling order of bit rate. Code that takes the
  // first or last entry as the best would be found out; the rates have to be compared.
  EXPECT_FALSE(std::is_sorted(rates.begin(), rates.end()));
  EXPECT_FALSE(std::is_sorted(rates.rbegin(), rates.rend()));
  const auto top = std::max_element(qualities.begin(), qualities.end(),
                                    [](const auto& a, const auto& b) { return a.bitRate < b.bitRate; });
  EXPECT_TRUE(top->H265());
  EXPECT_EQ(FakeVideoService::TopGear(true), top->gear);
  const std::string bestH264 = FakeVideoService::TopGear(false);
  EXPECT_NE(bestH264, top->gear);
  const std::int64_t bestH264Rate =
      std::find_if(qualities.begin(), qualities.end(), [&](const FakeQuality& q) { return q.gear == bestH264; })
          ->bitRate;
  // Such an entry has is_h265 at 0 and a higher rate than any H.264 entry. A reader that looks at
  // is_h265 alone would take it for H.264 and prefer it to the real best one, so both flags must
  // be checked.
  EXPECT_TRUE(std::any_of(qualities.begin(), qualities.end(), [&](const FakeQuality& q) {
    return q.isBytevc1 && !q.isH265 && q.bitRate > bestH264Rate;
  })) << "an H.265 quality flagged by is_bytevc1 alone outranks the best H.264";
  auto unlisted = client->Get("/media/202/" + bestH264 + ".mp4");
  ASSERT_TRUE(unlisted);
  EXPECT_EQ(unlisted->status, 404) << "a video without qualities has no quality media";
  EXPECT_FALSE(list.GetSubDocument("aweme_list[1].video").HasMember("bit_rate"));

  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const std::string image = "aweme_list[2].images[" + std::to_string(n - 1) + "]";
    const bool clip = n != 2;
    EXPECT_EQ(list.GetSubDocument(image).HasMember("video"), clip);
    if (!clip) continue;
    EXPECT_EQ(list.GetValue(image + ".live_photo_type", true), "1");
    EXPECT_EQ(list.GetValue(image + ".video.play_addr.url_list[0]"), service.ClipAddress("203", n));
    EXPECT_EQ(list.Count(image + ".video.play_addr.url_list"), 2);
    auto body = client->Get(service.ClipAddress("203", n).substr(service.BaseUrl().size()));
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->body == FakeVideoService::ClipBytes("203", n));
  }
  EXPECT_NE(FakeVideoService::ClipBytes("203", 1), FakeVideoService::ClipBytes("203", 3));

  // Post 204 has a 1 where the others have a 3, and its list holds a single address. That one is
  // the play address, which the longer lists have in second place, so a fixed index of 1 would not
  // work here.
  ASSERT_EQ(list.Count("aweme_list[3].video.play_addr.url_list"), 1);
  EXPECT_EQ(list.GetValue("aweme_list[3].video.play_addr.url_list[0]"), service.PlayAddress("204"));
}

TEST_F(GenerationsTest, DecoysAreSignedListsOfOtherPeoplesPosts) {
  OpenProfile();
  std::set<std::string> own;
  for (const FakeVideo& video : DemoUserToday(100).videos) own.insert(video.id);
  const std::string common = "?device_platform=webapp&aid=6383&channel=channel_pc_web&sec_user_id=";
  std::string decoys[] = {
      "/aweme/v1/web/aweme/favorite/" + common + kDemoSecUidToday + "&max_cursor=0&count=18",
      "/aweme/v1/web/user/profile/other/" + common + kDemoSecUidToday,
      "/aweme/v1/web/comment/list/?device_platform=webapp&aid=6383&aweme_id=" + *own.begin() + "&cursor=0",
  };
  // Shared by all three decoys, so an id may not turn up twice in one list or in two different
  // ones.
  std::set<std::string> seen;
  for (const std::string& decoy : decoys) {
    SCOPED_TRACE(decoy);
    JsonDocument answer = Page(Get(Signed(decoy)));
    int count = answer.Count("aweme_list");
    EXPECT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
      std::string id = answer.GetValue("aweme_list[" + std::to_string(i) + "].aweme_id");
      EXPECT_EQ(own.count(id), 0u) << id;
      EXPECT_TRUE(seen.insert(id).second) << "decoy ids are distinct: " << id;
      EXPECT_NE(answer.GetValue("aweme_list[" + std::to_string(i) + "].desc"), "");
    }
    auto unsignedAnswer = Get(decoy);
    ASSERT_TRUE(unsignedAnswer);
    EXPECT_EQ(unsignedAnswer->body, "");
  }
  // Six requests were made, three signed and three unsigned. The unsigned ones get an empty body
  // and do not count as decoys.
  EXPECT_EQ(service.DecoyRequests(), 3);
  EXPECT_EQ(service.RefusedListRequests(), 0) << "decoys are no list requests";
  EXPECT_EQ(service.ListPagesServed(), 0);
}

TEST_F(GenerationsTest, The2020ListMayBeFetchedAgainAndPagesByCursor) {
  auto list = [&](const std::string& cursor, const std::string& signature) {
    return client->Get("/web/api/v2/aweme/post/?sec_uid=" + std::string(kDemoSecUid2020) +
                       "&count=21&max_cursor=" + cursor + "&aid=1128&_signature=" + signature);
  };
  std::string signature = FakeVideoService::Signature(kDemoSecUid2020);
  // The same signature is sent twice and gets the same page both times, whereas today's list
  // refuses a repeated address.
  auto first = list("0", signature);
  auto again = list("0", signature);
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->body, again->body);
  JsonDocument page1 = Page(first);
  EXPECT_EQ(page1.Count("aweme_list"), 21);
  EXPECT_EQ(page1.GetValue("has_more", true), "true");
  JsonDocument page2 = Page(list(page1.GetValue("max_cursor", true), signature));
  EXPECT_EQ(page2.Count("aweme_list"), 9);
  EXPECT_EQ(page2.GetValue("has_more", true), "false");
  FakeUser user = DemoUser2020(100);
  // The first page ends at index 21 of the 30 posts, exclusive, so the second must run from 21 to
  // 29 without a gap or a repeat.
  EXPECT_EQ(page2.GetValue("aweme_list[0].aweme_id"), user.videos[21].id);
  EXPECT_EQ(page2.GetValue("aweme_list[8].aweme_id"), user.videos[29].id);
  EXPECT_EQ(service.ListPagesServed(), 3);

  auto forged = list("0", "wrong");
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->status, 403);
  auto unsignedList = client->Get("/web/api/v2/aweme/post/?sec_uid=" + std::string(kDemoSecUid2020) + "&count=21");
  ASSERT_TRUE(unsignedList);
  // The 2020 list refuses openly with 403, both for a wrong signature and for none, and not with
  // today's empty 200. Neither refusal adds to the pages served, which stay at 3.
  EXPECT_EQ(unsignedList->status, 403);
  EXPECT_EQ(service.ListPagesServed(), 3);
}

// Signs in as the login overlay does: the session cookie joins the page's.
void SignIn(httplib::Client& client, std::string& cookie) {
  // OpenProfile must have run before, because the session is appended to the cookie it stored. The
  // header then holds both, and the list requests need the ttwid as well as the session.
  auto answer = client.Post("/passport/web/scan_login/");
  ASSERT_TRUE(answer);
  const std::string set = answer->get_header_value("Set-Cookie");
  ASSERT_EQ(set.rfind("sessionid=", 0), 0u) << set;
  cookie += "; " + set.substr(0, set.find(';'));
}

TEST_F(GenerationsTest, TheOwnLikesAndCollectionsNeedASessionAndPageThroughEveryPostInOrder) {
  service.SetOwnLists(DemoOwnLists());
  const FakeOwnLists lists = DemoOwnLists();
  const std::string common = "?device_platform=webapp&aid=6383&channel=channel_pc_web";
  // One loop serves both kinds of list, which differ in the name of their cursor: max_cursor for
  // the likes and cursor for the collections. The posts are held by reference, so lists must
  // outlive the table.
  const struct {
    const char* what;
    std::string path;    // before the cursor
    std::string cursor;  // its name in the request and the answer
    const std::vector<FakeVideo>& expected;
  } cases[] = {
      {"likes", "/aweme/v1/web/aweme/favorite/" + common + "&sec_user_id=" + lists.secUid, "max_cursor", lists.likes},
      {"likes of a page that names nobody", "/aweme/v1/web/aweme/favorite/" + common + "&sec_user_id=", "max_cursor",
       lists.likes},
      {"collections", "/aweme/v1/web/aweme/listcollection/" + common, "cursor", lists.collections},
  };
  OpenProfile();
  int refusals = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A signed request without a session is answered with a JSON body whose status_code is 8, not
    // with the empty body an unsigned one gets. The client can so tell that it has to sign in from
    // a faulty signature.
    JsonDocument refused = Page(Get(Signed(c.path + "&" + c.cursor + "=0&count=10")));
    EXPECT_EQ(refused.GetValue("status_code", true), "8");
    EXPECT_EQ(refused.GetValue("aweme_list", true), "") << "a visitor gets no list";
    EXPECT_EQ(service.OwnListRefusals(), ++refusals);
  }
  SignIn(*client, cookie);
  int served = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> ids;
    std::string cursor = "0";
    for (int page = 0; page < 10; ++page) {
      JsonDocument answer = Page(Get(Signed(c.path + "&" + c.cursor + "=" + cursor + "&count=10")));
      ++served;
      for (int i = 0; i < answer.Count("aweme_list"); ++i)
        ids.push_back(answer.GetValue("aweme_list[" + std::to_string(i) + "].aweme_id"));
      cursor = answer.GetValue(c.cursor, true);
      // The last page is recognised by has_more alone. The limit of ten pages only keeps a broken
      // chain from running on, since a shorter result would fail the comparison of ids below.
      if (answer.GetValue("has_more", true) != "1") break;
    }
    std::vector<std::string> expected;
    for (const FakeVideo& video : c.expected) expected.push_back(video.id);
    EXPECT_EQ(ids, expected);
    auto unsignedAnswer = Get(c.path + "&" + c.cursor + "=0");
    ASSERT_TRUE(unsignedAnswer);
    EXPECT_EQ(unsignedAnswer->body, "");
  }
  EXPECT_EQ(service.SourcePagesServed(), served);
  // The likes take three pages on each of their two roads and the collections two. The unsigned
  // requests at the end of each round raise neither this count nor that of the refusals for want
  // of a session.
  EXPECT_EQ(served, 3 + 3 + 2);
  EXPECT_EQ(service.OwnListRefusals(), refusals);

  // Another person's likes stay the decoy they were, session or not.
  JsonDocument others = Page(Get(Signed("/aweme/v1/web/aweme/favorite/" + common + "&sec_user_id=" +
                                        kDemoSecUidToday + "&max_cursor=0&count=18")));
  // The same path is used, but sec_user_id names someone else. The request is then counted as a
  // decoy and not as a page of the own list, even though the session cookie is sent.
  ASSERT_GT(others.Count("aweme_list"), 0);
  EXPECT_EQ(service.DecoyRequests(), 1);
  EXPECT_EQ(service.SourcePagesServed(), served);
}

TEST_F(GenerationsTest, ADetailAnswersOnePostWithItsMixAndAMixPagesByCursor) {
  service.AddMix(kDemoMixId, DemoMix());
  const FakeMix mix = DemoMix();
  OpenProfile();
  const std::string detail = "/aweme/v1/web/aweme/detail/?device_platform=webapp&aid=6383&aweme_id=";
  for (std::size_t i : {std::size_t{0}, std::size_t{4}, std::size_t{22}}) {
    SCOPED_TRACE(i);
    JsonDocument answer = Page(Get(Signed(detail + mix.videos[i].id)));
    EXPECT_EQ(answer.GetValue("aweme_detail.aweme_id"), mix.videos[i].id);
    EXPECT_EQ(answer.GetValue("aweme_detail.mix_info.mix_name"), mix.name);
    EXPECT_EQ(answer.GetValue("aweme_detail.mix_info.mix_id"), kDemoMixId);
    EXPECT_EQ(answer.GetValue("aweme_detail.author.nickname"), mix.nickname);
    EXPECT_EQ(answer.GetValue("aweme_list", true), "");
  }
  JsonDocument live = Page(Get(Signed(detail + mix.videos[4].id)));
  // Posts 4 and 3 of the mix show that the type number of a detail is no fixed mark of a video:
  // the first is 2 with three images, the first of them a live photo, and the second is 4 with
  // images set to null.
  EXPECT_EQ(live.GetValue("aweme_detail.aweme_type", true), "2");
  EXPECT_EQ(live.Count("aweme_detail.images"), 3);
  EXPECT_EQ(live.GetValue("aweme_detail.images[0].live_photo_type", true), "1");
  JsonDocument other = Page(Get(Signed(detail + mix.videos[3].id)));
  EXPECT_EQ(other.GetValue("aweme_detail.aweme_type", true), "4");
  EXPECT_EQ(other.GetValue("aweme_detail.images", true), "null");
  JsonDocument unknown = Page(Get(Signed(detail + "1")));
  // An id nobody has is answered with 200 and a null aweme_detail, so the status does not tell
  // that the post is unknown.
  EXPECT_EQ(unknown.GetValue("aweme_detail", true), "null");
  auto unsignedDetail = Get(detail + mix.videos[0].id);
  ASSERT_TRUE(unsignedDetail);
  EXPECT_EQ(unsignedDetail->body, "");
  // Three in the loop, then one each for the live post, the other type, the unknown id and the
  // unsigned request.
  EXPECT_EQ(service.DetailRequests(), 7) << "every request of the path counts, answered or not";

  std::vector<std::string> ids;
  std::vector<std::string> cursors;
  std::string cursor = "0";
  for (int page = 0; page < 10; ++page) {
    JsonDocument answer = Page(Get(Signed("/aweme/v1/web/mix/aweme/?device_platform=webapp&mix_id=" +
                                          std::string(kDemoMixId) + "&cursor=" + cursor + "&count=10")));
    for (int i = 0; i < answer.Count("aweme_list"); ++i)
      ids.push_back(answer.GetValue("aweme_list[" + std::to_string(i) + "].aweme_id"));
    // The new cursor is noted for the check and used for the next request in one step.
    cursors.push_back(cursor = answer.GetValue("cursor", true));
    if (answer.GetValue("has_more", true) != "1") break;
  }
  std::vector<std::string> expected;
  for (const FakeVideo& video : mix.videos) expected.push_back(video.id);
  EXPECT_EQ(ids, expected);
  // The cursor of a mix is a position, unlike the time that today's profile list uses: after pages
  // of 10, 10 and 3 posts it stands at 10, 20 and 23, the number of posts read so far.
  EXPECT_EQ(cursors, (std::vector<std::string>{"10", "20", "23"}));
  EXPECT_EQ(service.SourcePagesServed(), 3);
}

TEST_F(GenerationsTest, APostsShortLinkAndShareAddressLeadToItsPage) {
  service.AddMix(kDemoMixId, DemoMix());
  const FakeMix mix = DemoMix();
  for (std::size_t i : {std::size_t{0}, std::size_t{2}}) {
    const std::string id = mix.videos[i].id;
    SCOPED_TRACE(id);
    // A post with images has its page under /note/ and a video under /video/. The two posts chosen
    // lead through the same two redirects, from the short link to the share address and from there
    // to the page.
    const std::string page = service.BaseUrl() + (mix.videos[i].imageCount > 0 ? "/note/" : "/video/") + id;
    EXPECT_EQ(service.PostPage(id), page);
    auto shortAnswer = client->Get(service.PostShortLink(id).substr(service.BaseUrl().size()));
    ASSERT_TRUE(shortAnswer);
    EXPECT_EQ(shortAnswer->status, 302);
    EXPECT_EQ(shortAnswer->get_header_value("Location"), service.PostShareLink(id));
    ASSERT_EQ(service.PostShareLink(id).rfind(service.BaseUrl() + "/share/video/" + id + "/?", 0), 0u);
    auto share = client->Get(service.PostShareLink(id).substr(service.BaseUrl().size()));
    ASSERT_TRUE(share);
    EXPECT_EQ(share->status, 302);
    EXPECT_EQ(share->get_header_value("Location"), page);
    EXPECT_EQ(share->body, "<a href=\"" + page + "\">Found</a>.");
    auto opened = client->Get(page.substr(service.BaseUrl().size()));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->status, 200);
    EXPECT_NE(opened->body.find("/aweme/v1/web/aweme/detail/"), std::string::npos);
  }
  auto unknown = client->Get("/video/1");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(service.DetailRequests(), 0) << "pages ask for the post, the service does not";
}

// Addresses are collected under three lifetimes first and requested only afterwards. The end is
// part of the address itself, so changing the lifetime later does not touch those already given
// out.
TEST_F(GenerationsTest, AMediaAddressPastItsEndIsRefusedAndAFreshOneServed) {
  service.AddMix(kDemoMixId, DemoMix());
  const FakeMix mix = DemoMix();
  OpenProfile();
  const std::string detail = "/aweme/v1/web/aweme/detail/?aid=6383&aweme_id=";
  const std::string local = service.BaseUrl();
  // The addresses of a video and of an image post, from answers given with a lifetime.
  const auto addresses = [&](int lifetime) {
    service.SetMediaLifetime(lifetime);
    // The second may turn while the service answers: its end lies between the clock before and after the request.
    const long long before = UnixNow();
    JsonDocument video = Page(Get(Signed(detail + mix.videos[0].id)));
    const long long after = UnixNow();
    JsonDocument images = Page(Get(Signed(detail + mix.videos[2].id)));
    const long long videoEnd = std::atoll(video.GetValue("aweme_detail.video.cdn_url_expired", true).c_str());
    EXPECT_GE(videoEnd, before + lifetime);
    EXPECT_LE(videoEnd, after + lifetime);
    return std::vector<std::string>{video.GetValue("aweme_detail.video.play_addr.url_list[1]"),
                                    images.GetValue("aweme_detail.images[0].url_list[2]"),
                                    images.GetValue("aweme_detail.images[1].url_list[2]")};
  };
  const std::vector<std::string> shortLived = addresses(1);
  const std::vector<std::string> fresh = addresses(600);
  // A lifetime of 0 gives addresses without x-expires, and these are still served at the end of
  // the test.
  service.SetMediaLifetime(0);
  const std::vector<std::string> endless = {
      Page(Get(Signed(detail + mix.videos[0].id))).GetValue("aweme_detail.video.play_addr.url_list[1]")};
  EXPECT_EQ(endless[0].find("x-expires"), std::string::npos);
  // The name with its equals sign is 10 characters long, so the number starts right after it, and
  // atoll stops at the first character that is no digit. The loop that follows waits until the
  // clock has passed this second, not merely reached it.
  const long long end = std::atoll(shortLived[0].substr(shortLived[0].find("x-expires=") + 10).c_str());
  while (UnixNow() <= end) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int statuses[] = {302, 200, 200};  // a play address redirects to the media; images are served as they are
  for (std::size_t k = 0; k < shortLived.size(); ++k) {
    SCOPED_TRACE(shortLived[k]);
    ASSERT_EQ(shortLived[k].rfind(local, 0), 0u);
    // The fresh addresses carry an end as well, so they are served because it lies ahead and not
    // because it was left out.
    ASSERT_NE(fresh[k].find("x-expires="), std::string::npos) << fresh[k];
    auto expired = client->Get(shortLived[k].substr(local.size()));
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->status, 403);
    auto served = client->Get(fresh[k].substr(local.size()));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, statuses[k]);
  }
  auto unlimited = client->Get(endless[0].substr(local.size()));
  ASSERT_TRUE(unlimited);
  EXPECT_EQ(unlimited->status, 302);
  // One refusal for each of the three expired addresses; neither the fresh ones nor the unlimited
  // one add to it.
  EXPECT_EQ(service.ExpiredRefusals(), 3);
}

}  // namespace
}  // namespace tavrimo::fake
