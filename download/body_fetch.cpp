// Fetching one media body with retries, resume and stop.
#include "download/body_fetch.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "download/video_file_writer.h"
#include "net/fetch.h"
#include "platform/http/response_sink.h"
#include "platform/http/transfer_fault.h"

namespace tavrimo {
namespace {

using Clock = std::chrono::steady_clock;

// How long a wait before a retry sleeps between two looks at the stop flag.
constexpr std::chrono::milliseconds kStopLookInterval{20};

// Longer validators than these are no server's: they are not sent back.
constexpr std::size_t kLongestTag = 256;
constexpr std::size_t kLongestDate = 64;

bool Stopped(const BodyFetchControl& control) {
  return control.stop != nullptr && control.stop->load(std::memory_order_relaxed);
}

// A field value that may go back to the server in a header line: printable, bounded, not empty.
bool Sendable(const Text& value, std::size_t longest) {
  return !value.empty() && value.size() <= longest &&
         std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c != 0x7F; });
}

// The validators of one answer: what tells the body the file holds from another version of it at the same address.
struct BodyValidators {
  std::optional<Text> etag;          // verbatim, W/ and quotes included
  std::optional<Text> lastModified;  // verbatim
  std::optional<Text> date;          // the answer's Date, which says whether lastModified is strong
};

// How a cut body may go on, from the validators of the answer its first byte came with.
struct ResumeRule {
  enum class Way {
    kUnchecked,  // nothing tells versions apart: Range alone, the totals compared
    kIfRange,    // Range with If-Range: value; a 206 must carry the same validator
    kNever,      // versions can be told apart, but not strongly enough to join two answers: ask for all of it again
  };
  Way way = Way::kUnchecked;
  Text value;             // kIfRange: the strong ETag or the Last-Modified date
  bool byDate = false;    // kIfRange: value is the Last-Modified
};

// A strong ETag goes into If-Range. A weak one cannot (it promises equal meaning, not equal bytes), and while the
// body has an entity tag a date may not stand in for it either (RFC 9110, If-Range): such a body is never resumed.
// Without an ETag, a Last-Modified at least a second before the answer's Date is a strong validator and goes into
// If-Range; a later or unreadable one allows no resume. No validator at all: the totals are all there is.
ResumeRule RuleOf(const BodyValidators& first) {
  if (first.etag) {
    const Text& tag = *first.etag;
    const bool strong = tag.size() >= 2 && tag.front() == '"' && tag.back() == '"' &&
                        tag.find('"', 1) == tag.size() - 1 && Sendable(tag, kLongestTag);
    if (strong) return {ResumeRule::Way::kIfRange, tag, false};
    return {ResumeRule::Way::kNever, {}, false};
  }
  if (first.lastModified) {
    const auto now = std::chrono::system_clock::now();
    const auto modified = ParseHttpDate(*first.lastModified, now);
    const auto date = first.date ? ParseHttpDate(*first.date, now) : std::nullopt;
    if (modified && date && *date - *modified >= std::chrono::seconds(1) &&
        Sendable(*first.lastModified, kLongestDate)) {
      return {ResumeRule::Way::kIfRange, *first.lastModified, true};
    }
    return {ResumeRule::Way::kNever, {}, false};
  }
  return {};
}

// What the fetch knows of the body across its tries: the whole size the answers announced (-1 while unknown) and how
// a cut may go on, from the answer the file's first byte came with (unchecked while the held bytes came from
// elsewhere).
struct BodyKnown {
  std::int64_t total = -1;
  ResumeRule resume;
};

// Takes one try's answer: a 2xx body goes into the file, after the held bytes when it goes on from exactly there and
// into the emptied file otherwise; of any other answer only its status and fields are kept.
class BodySink final : public ResponseSink {
 public:
  // known: what the answers told of the body, kept across tries.
  BodySink(TemporaryFile& file, BodyKnown& known, const BodyFetchControl& control)
      : file_(file), known_(known), total_(known.total), control_(control) {}

  void Headers(const Text& block) override {
    contentRange_ = HeaderFieldValue(block, "Content-Range");
    retryAfter_ = HeaderFieldValue(block, "Retry-After");
    validators_ = {HeaderFieldValue(block, "ETag"), HeaderFieldValue(block, "Last-Modified"),
                   HeaderFieldValue(block, "Date")};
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
  // Takes the body from its first byte: its validators decide how a cut goes on from here.
  bool TakeFromStart() {
    known_.resume = RuleOf(validators_);
    return Take();
  }
  // A part that goes on from the held bytes belongs to the same version when it carries the validator they came
  // with; another one, or none, means the body changed (or the server ignored If-Range).
  bool SameVersion() const {
    const ResumeRule& rule = known_.resume;
    if (rule.way != ResumeRule::Way::kIfRange) return true;
    const std::optional<Text>& carried = rule.byDate ? validators_.lastModified : validators_.etag;
    return carried && *carried == rule.value;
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
  BodyKnown& known_;
  std::int64_t& total_;
  const BodyFetchControl& control_;
  BodyValidators validators_;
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
    return TakeFromStart();
  }
  // A part without a place it belongs at cannot be used.
  const std::optional<ContentRange> range = contentRange_ ? ParseContentRange(*contentRange_) : std::nullopt;
  if (!range) return false;
  // Another total means the server's file changed since the held bytes came: they do not fit its rest.
  const bool sameBody = (total_ < 0 || range->total < 0 || range->total == total_) && (held == 0 || SameVersion());
  if (range->first == held && sameBody) {
    if (range->total >= 0) total_ = range->total;
    return held == 0 ? TakeFromStart() : Take();
  }
  // Another version from its first byte is still a whole body; only a part of one from elsewhere is not.
  if (range->first == 0) {
    if (!file_.Restart()) return false;
    total_ = range->total;
    return TakeFromStart();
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

// One request for the body, asking for the rest after the held bytes when there are any, on condition that the body
// is still the one they came from when the rule names a validator. Returns how it ended.
TransferFault FetchOnce(const Text& address, const Text& headers, std::uint64_t held, const ResumeRule& resume,
                        BodySink& sink, const BodyFetchControl& control) {
  Text lines = headers;
  if (held > 0) {
    lines += (lines.empty() ? "" : "\r\n") + ("Range: bytes=" + std::to_string(held) + "-");
    if (resume.way == ResumeRule::Way::kIfRange) lines += "\r\nIf-Range: " + resume.value;
  }
  FetchRequest request;
  request.address = address;
  request.headers = std::move(lines);
  request.timeoutSeconds = std::max(control.timeoutSeconds, 0);
  request.sink = &sink;
  request.cancel = control.stop;
  return Fetch(request).fault;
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
  BodyKnown known;
  int retries = 0;
  for (;;) {
    if (Stopped(control)) return end(BodyFetchOutcome::kStopped);
    // Held bytes that no request can go on from safely are dropped: the body is asked for from its start.
    if (file.Size() > 0 && known.resume.way == ResumeRule::Way::kNever) {
      if (!file.Restart()) {
        return end(IsDiskError(file.Error()) ? BodyFetchOutcome::kDiskFailed : BodyFetchOutcome::kFinal);
      }
      if (control.progress) control.progress(0, known.total);
    }
    BodySink sink(file, known, control);
    const TransferFault fault = FetchOnce(address, headers, file.Size(), known.resume, sink, control);
    result.bytesReceived += sink.Received();
    if (sink.Status() != 0) result.status = sink.Status();
    if (IsDiskError(file.Error())) return end(BodyFetchOutcome::kDiskFailed);
    if (fault == TransferFault::kCancelled) return end(BodyFetchOutcome::kStopped);
    switch (JudgeTry(sink, fault, file, known.total)) {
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
