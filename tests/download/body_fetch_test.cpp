// Fetching one media body through a real network's failures, against a cpp-httplib server on 127.0.0.1 that answers
// each request of the body by a plan: whole, cut off, stalled, ignoring Range, busy, missing; and against the fake
// service's media, whose validators and If-Range rule meet a body that changes between two tries.
#include "download/body_fetch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <numeric>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "fake_service/fake_video_service.h"
#include "fixtures/file_contents.h"
#include "download/video_file_writer.h"
#include "local_http_server.h"

namespace tavrimo {

void PrintTo(BodyFetchOutcome outcome, std::ostream* out) {
  static const char* const kNames[] = {"kSaved", "kFinal", "kTransient", "kDiskFailed", "kStopped"};
  *out << kNames[static_cast<int>(outcome)];
}

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBodyBytes = 500000;
constexpr std::size_t kPieceBytes = 16 * 1024;
constexpr char kCallerLines[] = "X-Row: 7";

// What the server does with one request for the body. Requests take the plan's answers in order; the last one repeats.
enum class Answer {
  kWhole,               // the body, or the part a Range asks for (206 with Content-Range)
  kCutAt40,             // as kWhole, but the connection closes once 40% of the body has gone out
  kCutSoon,             // as kWhole, but the connection closes after a tenth of the body
  kStall,               // as kWhole up to 30% of the body, then nothing until the test ends
  kWholeIgnoringRange,  // 200 and the whole body, whatever was asked
  kPartFromElsewhere,   // 206 with a part that starts halfway to the byte asked for
  kPartOfAnotherTotal,  // 206 from the byte asked for, of a body one byte longer: the file changed
  kEmpty,               // 200 and no body
  k404,
  k408,
  k416,
  k429,
  k503,
};

std::string MediaBytes() {
  std::string bytes(kBodyBytes, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919 + i / 251) % 256);
  return bytes;
}

// Holds back a stalled answer until the test ends (at most 30 s, so that a failed test still ends).
class Gate {
 public:
  void Wait() {
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, seconds(30), [this] { return open_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// A server of one body at /media that answers by a plan.
class MediaServer {
 public:
  explicit MediaServer(std::vector<Answer> plan, std::string retryAfter = "1")
      : plan_(std::move(plan)), retryAfter_(std::move(retryAfter)) {
    server_.Route("/media", [this](const httplib::Request& request, httplib::Response& response) {
      Serve(request, response);
    });
  }
  ~MediaServer() { stalled_.Open(); }
  bool Start() { return server_.Start(); }
  std::string Url() const { return server_.Url("/media"); }
  // Each request's Range header, "" when it had none, in order.
  std::vector<std::string> Ranges() const {
    std::vector<std::string> ranges;
    for (const test::RecordedRequest& request : server_.Requests()) ranges.push_back(request.Value("Range"));
    return ranges;
  }
  // True when every request carried the caller's own lines.
  bool CallerLinesEverywhere() const {
    const std::vector<test::RecordedRequest> requests = server_.Requests();
    return std::all_of(requests.begin(), requests.end(),
                       [](const test::RecordedRequest& request) { return request.Value("X-Row") == "7"; });
  }
  const std::string& Body() const { return body_; }

 private:
  void Serve(const httplib::Request& request, httplib::Response& response) {
    const std::size_t index = std::min(next_++, plan_.size() - 1);
    const std::size_t asked = request.ranges.empty() ? 0 : static_cast<std::size_t>(request.ranges[0].first);
    switch (plan_[index]) {
      case Answer::kWhole:
        return Provide(response, [](std::size_t) { return kBodyBytes; }, false);
      case Answer::kCutAt40:
        return Provide(response, [](std::size_t) { return kBodyBytes * 4 / 10; }, false);
      case Answer::kCutSoon:
        return Provide(response, [](std::size_t start) { return start + kBodyBytes / 10; }, false);
      case Answer::kStall:
        return Provide(response, [](std::size_t) { return kBodyBytes * 3 / 10; }, true);
      case Answer::kWholeIgnoringRange:
        response.status = 200;
        return Chunked(response, body_);
      case Answer::kPartFromElsewhere: {
        const std::size_t first = asked / 2;
        response.status = 206;
        response.set_header("Content-Range", RangeText(first, kBodyBytes - 1, kBodyBytes));
        return Chunked(response, body_.substr(first));
      }
      case Answer::kPartOfAnotherTotal:
        response.status = 206;
        response.set_header("Content-Range", RangeText(asked, kBodyBytes, kBodyBytes + 1));
        return Chunked(response, body_.substr(asked) + "!");
      case Answer::kEmpty:
        response.status = 200;
        return response.set_content("", "video/mp4");
      case Answer::k429:
        response.set_header("Retry-After", retryAfter_);
        return Status(response, 429);
      case Answer::k404:
        return Status(response, 404);
      case Answer::k408:
        return Status(response, 408);
      case Answer::k416:
        response.set_header("Content-Range", "bytes */" + std::to_string(kBodyBytes / 10));
        return Status(response, 416);
      case Answer::k503:
        return Status(response, 503);
    }
  }

  static std::string RangeText(std::size_t first, std::size_t last, std::size_t total) {
    return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(total);
  }

  // Chunked, so that httplib leaves the status as it is when the request asked for a range.
  static void Status(httplib::Response& response, int status) {
    response.status = status;
    Chunked(response, "not now");
  }

  // The body with its length; httplib answers a Range itself (206, Content-Range) and hands the provider absolute
  // offsets. The connection closes once the body has gone out up to endFor(first offset), or stalls there first.
  template <typename EndFor>
  void Provide(httplib::Response& response, EndFor endFor, bool stall) {
    response.set_content_provider(
        kBodyBytes, "video/mp4",
        [this, endFor, stall, start = std::optional<std::size_t>()](std::size_t offset, std::size_t length,
                                                                    httplib::DataSink& sink) mutable {
          if (!start) start = offset;
          const std::size_t end = endFor(*start);
          if (offset >= end) {
            if (stall) stalled_.Wait();
            return false;
          }
          return sink.write(body_.data() + offset, std::min({length, kPieceBytes, end - offset}));
        });
  }

  // A body without a length (chunked), which httplib leaves as it is whatever the Range.
  static void Chunked(httplib::Response& response, std::string bytes) {
    auto shared = std::make_shared<std::string>(std::move(bytes));
    response.set_chunked_content_provider("video/mp4", [shared](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= shared->size()) {
        sink.done();
        return true;
      }
      return sink.write(shared->data() + offset, std::min(kPieceBytes, shared->size() - offset));
    });
  }

  std::vector<Answer> plan_;
  std::string retryAfter_;
  std::string body_ = MediaBytes();
  std::atomic<std::size_t> next_{0};
  Gate stalled_;
  test::LocalHttpServer server_;
};

// FetchBody on its own thread into a fresh temporary file, with what its callbacks reported.
class RunningFetch {
 public:
  RunningFetch(const std::string& url, const fs::path& folder, BodyFetchControl control) : file_(folder.string()) {
    control.stop = &stop_;
    control.retrying = [this](int retry) {
      std::lock_guard lock(mutex_);
      retries_.push_back(retry);
      changed_.notify_all();
    };
    control.progress = [this](std::int64_t held, std::int64_t total) {
      std::lock_guard lock(mutex_);
      progress_.emplace_back(held, total);
      changed_.notify_all();
    };
    result_ = std::async(std::launch::async, [this, url, control] { return FetchBody(url, kCallerLines, file_, control); });
  }
  ~RunningFetch() {
    stop_ = true;
    if (result_.valid()) result_.wait();
  }

  // Waits (up to 20 s) until the file held at least bytes; false when it did not.
  bool WaitForHeld(std::int64_t bytes) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, seconds(20), [&] { return !progress_.empty() && progress_.back().first >= bytes; });
  }
  // Waits (up to 20 s) until the first retry's wait began; false when it did not.
  bool WaitForRetry() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, seconds(20), [&] { return !retries_.empty(); });
  }
  // The result once it came, within limit; when it did not, the test fails and the fetch is stopped.
  BodyFetchResult Result(milliseconds limit = seconds(30)) {
    if (result_.wait_for(limit) != std::future_status::ready) {
      ADD_FAILURE() << "no result within " << limit.count() << " ms";
      stop_ = true;
    }
    return result_.get();
  }
  void Stop() { stop_ = true; }

  TemporaryFile& File() { return file_; }
  std::string FileBytes() const { return fixtures::FileContents(file_.Path()); }
  std::vector<int> Retries() {
    std::lock_guard lock(mutex_);
    return retries_;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> Progress() {
    std::lock_guard lock(mutex_);
    return progress_;
  }

 private:
  TemporaryFile file_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> retries_;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress_;
  std::future<BodyFetchResult> result_;
};

// Waits short enough for a test to try every retry.
BodyFetchControl QuickRetries() {
  BodyFetchControl control;
  control.retryDelays = {milliseconds(10), milliseconds(10), milliseconds(10)};
  return control;
}

std::vector<int> FirstRetries(int count) {
  std::vector<int> retries(static_cast<std::size_t>(count));
  std::iota(retries.begin(), retries.end(), 1);
  return retries;
}

class BodyFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tavrimo_body_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(BodyFetchTest, EachAnswerPlanEndsAsItShould) {
  constexpr std::size_t kCut = kBodyBytes * 4 / 10;
  constexpr std::size_t kTenth = kBodyBytes / 10;
  const std::string at40 = "bytes=" + std::to_string(kCut) + "-";
  struct Case {
    const char* name;
    std::vector<Answer> plan;
    BodyFetchOutcome outcome;
    std::vector<std::string> ranges;  // each request's Range, "" for none
    int retries;
    int status;                // the last answer's
    std::uint64_t received;    // body bytes over the network
    std::size_t held;          // bytes the file holds at the end: the body's start
    bool startsOver = false;   // the file was emptied on the way
    int timeoutSeconds = 0;
  };
  const Case cases[] = {
      {"a body cut at 40% goes on from there", {Answer::kCutAt40, Answer::kWhole}, BodyFetchOutcome::kSaved,
       {"", at40}, 1, 206, kBodyBytes, kBodyBytes},
      {"a server that ignores Range sends the body again from its start",
       {Answer::kCutAt40, Answer::kWholeIgnoringRange}, BodyFetchOutcome::kSaved, {"", at40}, 1, 200,
       kCut + kBodyBytes, kBodyBytes, true},
      {"a part that starts elsewhere starts the body over", {Answer::kCutAt40, Answer::kPartFromElsewhere, Answer::kWhole},
       BodyFetchOutcome::kSaved, {"", at40, ""}, 1, 200, kCut + kBodyBytes, kBodyBytes, true},
      {"a part of a file that changed starts the body over",
       {Answer::kCutAt40, Answer::kPartOfAnotherTotal, Answer::kWhole}, BodyFetchOutcome::kSaved, {"", at40, ""}, 1,
       200, kCut + kBodyBytes, kBodyBytes, true},
      {"a body that stalls past the time-out goes on from there", {Answer::kStall, Answer::kWhole},
       BodyFetchOutcome::kSaved, {"", "bytes=150000-"}, 1, 206, kBodyBytes, kBodyBytes, false, 1},
      {"503 then the body", {Answer::k503, Answer::kWhole}, BodyFetchOutcome::kSaved, {"", ""}, 1, 200, kBodyBytes,
       kBodyBytes},
      {"408 then the body", {Answer::k408, Answer::kWhole}, BodyFetchOutcome::kSaved, {"", ""}, 1, 200, kBodyBytes,
       kBodyBytes},
      {"503, a cut and 408 are three retries, then the rest of the body",
       {Answer::k503, Answer::kCutAt40, Answer::k408, Answer::kWhole}, BodyFetchOutcome::kSaved,
       {"", "", at40, at40}, 3, 206, kBodyBytes, kBodyBytes},
      {"416 to a range starts the body over", {Answer::kCutAt40, Answer::k416, Answer::kWhole},
       BodyFetchOutcome::kSaved, {"", at40, ""}, 1, 200, kCut + kBodyBytes, kBodyBytes, true},
      {"404 is asked once", {Answer::k404}, BodyFetchOutcome::kFinal, {""}, 0, 404, 0, 0},
      {"an empty body is no video", {Answer::kEmpty}, BodyFetchOutcome::kFinal, {""}, 0, 200, 0, 0},
      {"503 every time gives up after the retries", {Answer::k503}, BodyFetchOutcome::kTransient, {"", "", "", ""},
       3, 503, 0, 0},
      {"a body cut every time gives up with what came",
       {Answer::kCutSoon}, BodyFetchOutcome::kTransient,
       {"", "bytes=50000-", "bytes=100000-", "bytes=150000-"}, 3, 206, 4 * kTenth, 4 * kTenth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaServer server(c.plan);
    ASSERT_TRUE(server.Start());
    BodyFetchControl control = QuickRetries();
    control.timeoutSeconds = c.timeoutSeconds;
    RunningFetch fetch(server.Url(), folder_, control);
    const BodyFetchResult result = fetch.Result();
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.bytesReceived, c.received);
    EXPECT_EQ(server.Ranges(), c.ranges);
    EXPECT_TRUE(server.CallerLinesEverywhere());
    EXPECT_EQ(fetch.Retries(), FirstRetries(c.retries));
    const std::string held = fetch.FileBytes();
    EXPECT_EQ(held.size(), c.held);
    EXPECT_TRUE(held == server.Body().substr(0, c.held)) << "the file is not the body's start";
    // Progress shows the bytes held: it goes back only where the file was emptied, and ends at what the file holds.
    const auto progress = fetch.Progress();
    const bool wentBack = std::adjacent_find(progress.begin(), progress.end(), [](const auto& a, const auto& b) {
                            return b.first < a.first;
                          }) != progress.end();
    EXPECT_EQ(wentBack, c.startsOver);
    if (c.held > 0) {
      ASSERT_FALSE(progress.empty());
      EXPECT_EQ(progress.back().first, static_cast<std::int64_t>(c.held));
    }
  }
}

// The resumed body costs hardly more than one body: nothing held is fetched twice.
TEST_F(BodyFetchTest, ResumeFetchesAtMostATenthMore) {
  MediaServer server({Answer::kCutAt40, Answer::kWhole});
  ASSERT_TRUE(server.Start());
  RunningFetch fetch(server.Url(), folder_, QuickRetries());
  const BodyFetchResult result = fetch.Result();
  ASSERT_EQ(result.outcome, BodyFetchOutcome::kSaved);
  EXPECT_LE(result.bytesReceived, kBodyBytes * 11 / 10);
  EXPECT_TRUE(fetch.FileBytes() == server.Body());
  ASSERT_FALSE(fetch.Progress().empty());
  EXPECT_EQ(fetch.Progress().back(), std::make_pair(std::int64_t{kBodyBytes}, std::int64_t{kBodyBytes}));
}

// A body cut off and asked for again, whatever validators the fake's media answers carry and however it treats
// If-Range, while the body stays or changes to another version of the same size between the tries: the file ends as
// exactly one version's bytes, never the first version's start spliced to the second's rest.
TEST_F(BodyFetchTest, AResumeNeverSplicesTwoVersionsOfABody) {
  using Validators = fake::FakeVideoService::Validators;
  using Asked = fake::FakeVideoService::BodyRequest;
  constexpr std::size_t kSize = 300000;
  const std::string first = fake::FakeVideoService::MediaBytes("clip", kSize);
  const std::string second = fake::FakeVideoService::ChangedBytes(first);
  const std::string rest = "bytes=" + std::to_string(kSize * 2 / 5) + "-";
  const std::string tag = "tag";    // the expected If-Range is the first answer's ETag
  const std::string date = "date";  // the expected If-Range is the first answer's Last-Modified
  struct Case {
    const char* name;
    Validators validators;
    bool changes;                  // the body changes after the first try's cut (else it stays)
    bool ifRangeHonoured = true;
    bool changedWithoutValidators = false;
    std::vector<Asked> asked{};    // each request's Range and If-Range ("tag", "date" for the first answer's own)
    bool endsChanged = false;      // the file holds the changed body (else the first)
    int status = 200;              // of the last answer
  };
  const Case cases[] = {
      {"a strong ETag that stays: the rest of the body", Validators::kStrongETag, false, true, false,
       {{"", ""}, {rest, tag}}, false, 206},
      {"a strong ETag that changes, same size: If-Range brings the whole new body", Validators::kStrongETag, true,
       true, false, {{"", ""}, {rest, tag}}, true},
      {"Last-Modified only, unchanged: the date in If-Range, and the rest", Validators::kLastModifiedOnly, false,
       true, false, {{"", ""}, {rest, date}}, false, 206},
      {"Last-Modified only, changed: the date brings the whole new body", Validators::kLastModifiedOnly, true, true,
       false, {{"", ""}, {rest, date}}, true},
      {"a weak ETag, unchanged: no If-Range can be made, the body is asked for whole", Validators::kWeakETag, false,
       true, false, {{"", ""}, {"", ""}}, false},
      {"a weak ETag, changed: asked for whole, the new body", Validators::kWeakETag, true, true, false,
       {{"", ""}, {"", ""}}, true},
      {"a server that ignores If-Range sends 206 with the new ETag: the body starts over", Validators::kStrongETag,
       true, false, false, {{"", ""}, {rest, tag}, {"", ""}}, true},
      {"a 206 without the validator the first answer had: the body starts over", Validators::kStrongETag, true, false,
       true, {{"", ""}, {rest, tag}, {"", ""}}, true},
      {"Last-Modified only, ignored If-Range, a 206 of the new date: the body starts over",
       Validators::kLastModifiedOnly, true, false, false, {{"", ""}, {rest, date}, {"", ""}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakeVideoService service;
    fake::FakeUser user;
    user.videos = {fake::VideoPost("clip", "片段", kSize)};
    service.AddUser("u", user);
    service.SetMediaValidators(c.validators);
    service.SetIfRangeHonoured(c.ifRangeHonoured);
    fake::Fault cut;
    cut.kind = c.changes ? fake::Fault::Kind::kChangedAfterCut : fake::Fault::Kind::kCutOnce;
    cut.changedWithoutValidators = c.changedWithoutValidators;
    service.SetFault("/media/clip", cut);
    ASSERT_TRUE(service.Start());
    const std::string url = service.MediaAddress("clip");
    {
      RunningFetch fetch(url, folder_, QuickRetries());
      const BodyFetchResult result = fetch.Result();
      EXPECT_EQ(result.outcome, BodyFetchOutcome::kSaved);
      EXPECT_EQ(result.status, c.status);
      const std::string held = fetch.FileBytes();
      EXPECT_EQ(held.size(), kSize);
      EXPECT_TRUE(held == (c.endsChanged ? second : first)) << "the file is not one version's bytes";
    }
    const std::vector<Asked> asked = service.BodyRequestsOf("/media/clip.mp4");
    ASSERT_EQ(asked.size(), c.asked.size());
    for (std::size_t k = 0; k < asked.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(asked[k].range, c.asked[k].range);
      if (c.asked[k].ifRange == tag) {
        const std::string& sent = asked[k].ifRange;
        EXPECT_TRUE(sent.size() > 2 && sent.front() == '"' && sent.back() == '"') << sent;  // a strong entity tag
      } else if (c.asked[k].ifRange == date) {
        EXPECT_TRUE(asked[k].ifRange.ends_with(" GMT")) << asked[k].ifRange;
      } else {
        EXPECT_EQ(asked[k].ifRange, "");
      }
    }
    service.Stop();
  }
}

TEST_F(BodyFetchTest, NoConnectionOrAResetGivesUpAfterThreeRetries) {
  test::RefusingPort refusing;
  test::ResettingPort resetting;
  ASSERT_GT(refusing.Port(), 0);
  ASSERT_GT(resetting.Port(), 0);
  for (const auto& [name, port] : {std::pair{"refused", refusing.Port()}, std::pair{"reset", resetting.Port()}}) {
    SCOPED_TRACE(name);
    RunningFetch fetch("http://127.0.0.1:" + std::to_string(port) + "/media", folder_, QuickRetries());
    const BodyFetchResult result = fetch.Result();
    EXPECT_EQ(result.outcome, BodyFetchOutcome::kTransient);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.bytesReceived, 0u);
    EXPECT_EQ(fetch.Retries(), FirstRetries(3));
  }
  EXPECT_EQ(resetting.Resets(), 4) << "one try and three retries";
}

// A 429's Retry-After decides the wait instead of the short delays, up to the longest the control allows.
TEST_F(BodyFetchTest, TooManyRequestsWaitsAsRetryAfterSays) {
  struct Case {
    const char* name;
    std::string retryAfter;
    milliseconds longest;
    milliseconds atLeast;
  };
  const Case cases[] = {
      {"a second", "1", seconds(60), milliseconds(950)},
      {"an hour ahead, as a date, cut to the longest", fake::HttpDate(std::chrono::system_clock::now() + std::chrono::hours(1)),
       milliseconds(300), milliseconds(300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaServer server({Answer::k429, Answer::kWhole}, c.retryAfter);
    ASSERT_TRUE(server.Start());
    BodyFetchControl control = QuickRetries();
    control.longestRetryAfter = c.longest;
    const Clock::time_point start = Clock::now();
    RunningFetch fetch(server.Url(), folder_, control);
    const BodyFetchResult result = fetch.Result();
    const Clock::duration took = Clock::now() - start;
    EXPECT_EQ(result.outcome, BodyFetchOutcome::kSaved);
    EXPECT_EQ(fetch.Retries(), FirstRetries(1));
    EXPECT_EQ(server.Ranges().size(), 2u);
    EXPECT_GE(took, c.atLeast);
    EXPECT_LT(took, c.atLeast + seconds(5));
  }
}

// A stop cuts a body the server holds back, promptly, and leaves the temporary file to the caller.
TEST_F(BodyFetchTest, StopCutsAStalledBody) {
  MediaServer server({Answer::kStall});
  ASSERT_TRUE(server.Start());
  RunningFetch fetch(server.Url(), folder_, QuickRetries());
  ASSERT_TRUE(fetch.WaitForHeld(kBodyBytes * 3 / 10));
  fetch.Stop();
  const BodyFetchResult result = fetch.Result(seconds(2));
  EXPECT_EQ(result.outcome, BodyFetchOutcome::kStopped);
  EXPECT_EQ(result.status, 200);
  EXPECT_TRUE(fetch.Retries().empty());
  EXPECT_TRUE(fetch.File().Valid());
  EXPECT_EQ(fs::file_size(fetch.File().Path()), kBodyBytes * 3 / 10);
}

// A stop ends a long wait before a retry at once.
TEST_F(BodyFetchTest, StopEndsTheWaitBeforeARetry) {
  MediaServer server({Answer::k503});
  ASSERT_TRUE(server.Start());
  BodyFetchControl control;
  control.retryDelays = {seconds(30), seconds(30), seconds(30)};
  RunningFetch fetch(server.Url(), folder_, control);
  ASSERT_TRUE(fetch.WaitForRetry());
  fetch.Stop();
  const BodyFetchResult result = fetch.Result(seconds(1));
  EXPECT_EQ(result.outcome, BodyFetchOutcome::kStopped);
  EXPECT_EQ(result.status, 503);
  EXPECT_EQ(server.Ranges().size(), 1u);
}

// Sets this process's largest file size for the life of the object; a write beyond it fails with EFBIG (the signal
// it would raise is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    set_ = ::getrlimit(RLIMIT_FSIZE, &previous_) == 0;
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    set_ = set_ && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    if (set_) ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousHandler_);
  }
  bool Set() const { return set_; }

 private:
  rlimit previous_{};
  bool set_ = false;
  sighandler_t previousHandler_ = SIG_DFL;
};

// A disk that refuses the body ends the fetch at once: no retry, no other request.
TEST_F(BodyFetchTest, ADiskErrorEndsWithoutRetry) {
  MediaServer server({Answer::kWhole});
  ASSERT_TRUE(server.Start());
  BodyFetchResult result;
  int error = 0;
  std::vector<int> retries;
  {
    FileSizeLimit limit(100000);
    ASSERT_TRUE(limit.Set());
    RunningFetch fetch(server.Url(), folder_, QuickRetries());
    result = fetch.Result();
    error = fetch.File().Error();
    retries = fetch.Retries();
  }
  EXPECT_EQ(result.outcome, BodyFetchOutcome::kDiskFailed);
  EXPECT_TRUE(IsDiskError(error)) << error;
  EXPECT_TRUE(retries.empty());
  EXPECT_EQ(server.Ranges().size(), 1u);
}

}  // namespace
}  // namespace tavrimo
