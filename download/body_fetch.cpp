// Fetching one media body with retries, resume and stop.
#include "download/body_fetch.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "download/video_file_writer.h"
#include "net/request_object_fetch.h"
#include "net/response_fields.h"
#include "platform/http/response_sink.h"
#include "platform/http/transfer_fault.h"

namespace tavrimo {
namespace {

using Clock = std::chrono::steady_clock;

// How long a wait before a retry sleeps between two looks at the stop flag.
constexpr std::chrono::milliseconds kStopLookInterval{20};

bool Stopped(const BodyFetchControl& control) {
  return control.stop != nullptr && control.stop->load(std::memory_order_relaxed);
}

// Takes one try's answer: a 2xx body goes into the file, after the held bytes when it goes on from exactly there and
// into the emptied file otherwise; of any other answer only its status and fields are kept.
class BodySink final : public ResponseSink {
 public:
  // total: the body's whole size as the answers announced it (-1 while unknown), kept across tries.
  BodySink(TemporaryFile& file, std::int64_t& total, const BodyFetchControl& control)
      : file_(file), total_(total), control_(control) {}

  void Headers(const Text& block) override {
    contentRange_ = HeaderFieldValue(block, "Content-Range");
    retryAfter_ = HeaderFieldValue(block, "Retry-After");
  }
  bool Begin(int status, std::int64_t contentLength) override;
  bool Write(const std::uint8_t* data, std::size_t size) override {
    if (!file_.Write(data, size)) return false;
    received_ += size;
    Report();
    return true;
  }

  int Status() const { return status_; }
  // The answer's body went into the file.
  bool Took() const { return took_; }
  // The answer did not go on from the held bytes (a part from elsewhere, of another total, or 416): they were
  // dropped, and the body is asked for again from its start.
  bool StartedOver() const { return startedOver_; }
  std::uint64_t Received() const { return received_; }
  const std::optional<Text>& RetryAfter() const { return retryAfter_; }

 private:
  bool Take() {
    took_ = true;
    Report();
    return true;
  }
  // Drops the held bytes and ends this answer, so that the body is asked for again from its start. Always false.
  bool StartOver() {
    if (!file_.Restart()) return false;
    startedOver_ = true;
    Report();
    return false;
  }
  void Report() {
    if (control_.progress) control_.progress(static_cast<std::int64_t>(file_.Size()), total_);
  }

  TemporaryFile& file_;
  std::int64_t& total_;
  const BodyFetchControl& control_;
  std::optional<Text> contentRange_;
  std::optional<Text> retryAfter_;
  int status_ = 0;
  bool took_ = false;
  bool startedOver_ = false;
  std::uint64_t received_ = 0;
};

bool BodySink::Begin(int status, std::int64_t contentLength) {
  status_ = status;
  const auto held = static_cast<std::int64_t>(file_.Size());
  // The held bytes reach past the server's file: it changed since they came.
  if (status == 416 && held > 0) return StartOver();
  if (status < 200 || status > 299) return false;
  if (status != 206) {
    // The whole body from its first byte: what the file held is dropped.
    if (held > 0 && !file_.Restart()) return false;
    total_ = contentLength;
    return Take();
  }
  // A part without a place it belongs at cannot be used.
  const std::optional<ContentRange> range = contentRange_ ? ParseContentRange(*contentRange_) : std::nullopt;
  if (!range) return false;
  // Another total means the server's file changed since the held bytes came: they do not fit its rest.
  const bool sameBody = total_ < 0 || range->total < 0 || range->total == total_;
  if (range->first == held && sameBody) {
    if (range->total >= 0) total_ = range->total;
    return Take();
  }
  if (range->first == 0) {
    if (!file_.Restart()) return false;
    total_ = range->total;
    return Take();
  }
  // Without held bytes no range was asked for, and a part from elsewhere has no place.
  if (held == 0) return false;
  return StartOver();
}

// What one try's end means for the body.
enum class TryEnd {
  kWhole,      // the body is complete in the file
  kStartOver,  // the held bytes were dropped: ask at once for the whole body
  kTransient,  // ask again after a wait
  kFinal,      // asking this address again would not help
};

TryEnd JudgeTry(const BodySink& sink, TransferFault fault, const TemporaryFile& file, std::int64_t total) {
  switch (fault) {
    case TransferFault::kNone:
      break;
    case TransferFault::kNoConnection:
    case TransferFault::kReset:
    case TransferFault::kTimedOut:
    case TransferFault::kCut:
      return TryEnd::kTransient;
    default:
      return TryEnd::kFinal;
  }
  if (sink.StartedOver()) return TryEnd::kStartOver;
  if (sink.Took()) {
    const auto held = static_cast<std::int64_t>(file.Size());
    // A part that ended before the body's end: the next try goes on from there.
    if (total >= 0 && held < total) return TryEnd::kTransient;
    return total < 0 || held == total ? TryEnd::kWhole : TryEnd::kFinal;
  }
  const int status = sink.Status();
  if (status == 408 || status == 429 || (status >= 500 && status <= 599)) return TryEnd::kTransient;
  return TryEnd::kFinal;
}

// One request for the body, asking for the rest after the held bytes when there are any. Returns how it ended.
TransferFault FetchOnce(const Text& address, const Text& headers, std::uint64_t held, BodySink& sink,
                        const BodyFetchControl& control) {
  Text lines = headers;
  if (held > 0) lines += (lines.empty() ? "" : "\r\n") + ("Range: bytes=" + std::to_string(held) + "-");
  TransferFault fault = TransferFault::kOther;  // what stays when no request could be made
  RequestObjectFetchOptions options;
  options.extraHeaders = &lines;
  options.timeoutSeconds = std::max(control.timeoutSeconds, 0);
  options.sink = &sink;
  options.cancel = control.stop;
  options.fault = &fault;
  RequestObjectFetch(address, options);
  return fault;
}

// The wait before retry k: a 429's Retry-After when it names one (up to the longest the control allows), else the
// control's delay for k.
std::chrono::milliseconds RetryWait(const BodySink& sink, int retry, const BodyFetchControl& control) {
  if (sink.Status() == 429 && sink.RetryAfter()) {
    const std::optional<std::chrono::seconds> asked =
        RetryAfterWait(*sink.RetryAfter(), std::chrono::system_clock::now());
    if (asked) {
      // Compared in seconds: a huge value in milliseconds would overflow.
      if (*asked > std::chrono::duration_cast<std::chrono::seconds>(control.longestRetryAfter)) {
        return control.longestRetryAfter;
      }
      return *asked;
    }
  }
  return control.retryDelays[static_cast<std::size_t>(retry - 1)];
}

// Waits for delay, looking at the stop flag every few milliseconds; false when it was set.
bool WaitUnlessStopped(std::chrono::milliseconds delay, const BodyFetchControl& control) {
  const Clock::time_point end = Clock::now() + delay;
  for (;;) {
    if (Stopped(control)) return false;
    const Clock::time_point now = Clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<Clock::duration>(kStopLookInterval, end - now));
  }
}

}  // namespace

BodyFetchResult FetchBody(const Text& address, const Text& headers, TemporaryFile& file,
                          const BodyFetchControl& control) {
  BodyFetchResult result;
  const auto end = [&result](BodyFetchOutcome outcome) {
    result.outcome = outcome;
    return result;
  };
  if (!file.Valid()) return end(IsDiskError(file.Error()) ? BodyFetchOutcome::kDiskFailed : BodyFetchOutcome::kFinal);
  std::int64_t total = -1;
  int retries = 0;
  for (;;) {
    if (Stopped(control)) return end(BodyFetchOutcome::kStopped);
    BodySink sink(file, total, control);
    const TransferFault fault = FetchOnce(address, headers, file.Size(), sink, control);
    result.bytesReceived += sink.Received();
    if (sink.Status() != 0) result.status = sink.Status();
    if (IsDiskError(file.Error())) return end(BodyFetchOutcome::kDiskFailed);
    if (fault == TransferFault::kCancelled) return end(BodyFetchOutcome::kStopped);
    switch (JudgeTry(sink, fault, file, total)) {
      case TryEnd::kWhole:
        // An empty body is a common failure of the service, not a video.
        return end(file.Size() > 0 ? BodyFetchOutcome::kSaved : BodyFetchOutcome::kFinal);
      case TryEnd::kFinal:
        return end(BodyFetchOutcome::kFinal);
      case TryEnd::kStartOver:
        continue;
      case TryEnd::kTransient:
        if (retries == kBodyRetries) return end(BodyFetchOutcome::kTransient);
        ++retries;
        if (control.retrying) control.retrying(retries);
        if (!WaitUnlessStopped(RetryWait(sink, retries, control), control)) return end(BodyFetchOutcome::kStopped);
        break;
    }
  }
}

}  // namespace tavrimo
