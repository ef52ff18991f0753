// Per-row download task.
#include "download/video_download_task.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "download/body_fetch.h"
#include "download/name_claims.h"
#include "download/name_cleaning.h"
#include "download/post_files.h"
#include "download/quality_choice.h"
#include "download/redirect_lookup.h"
#include "download/saved_posts.h"
#include "download/video_file_writer.h"
#include "runtime/row_status.h"

namespace tavrimo {
namespace {

// The longest a row's progress waits before it is shown again: about ten notes a second at most.
constexpr std::chrono::milliseconds kProgressInterval{100};

// Holds the lock for one scope; the lock is never held across two list operations.
class LockedScope {
 public:
  explicit LockedScope(CriticalSection& lock) : lock_(lock) { lock_.Enter(); }
  ~LockedScope() { lock_.Leave(); }
  LockedScope(const LockedScope&) = delete;
  LockedScope& operator=(const LockedScope&) = delete;

 private:
  CriticalSection& lock_;
};

// Reports the end of the task to the run whichever way the task returns.
class EndReport {
 public:
  explicit EndReport(DownloadRun& run) : run_(run) {}
  ~EndReport() { ++run_.ended; }
  EndReport(const EndReport&) = delete;
  EndReport& operator=(const EndReport&) = delete;

 private:
  DownloadRun& run_;
};

// One row's side of the run: status writes that stop once the rows belong to a newer listing.
class RowReport {
 public:
  RowReport(DownloadRun& run, int row) : run_(run), list_(run.list), row_(row) {}
  // False when the row is no longer this run's: the task then stops without another write.
  bool Status(const char* text) { return StatusText(text); }
  bool StatusText(const Text& text) { return list_.SetCellTextInListing(run_.listing, row_, kStatusColumn, text); }
  void Note(const Text& note) { list_.SetRowNote(run_.listing, row_, note); }
  bool Current() { return list_.Listing() == run_.listing; }
  void Progress(const RowProgress& progress) { list_.SetRowProgress(run_.listing, row_, progress); }
  void Ended() {
    Progress(RowProgress{});
    if (Current()) list_.RowDownloadEnded(row_);
  }

 private:
  DownloadRun& run_;
  VideoListView& list_;
  int row_;
};

// Shows a body's progress on its row now and then, and puts "正在下载!" back once a retried body comes in again.
class ProgressReport {
 public:
  ProgressReport(RowReport& report, std::optional<RowProgress> fixedProgress)
      : report_(report), fixedProgress_(fixedProgress) {}

  void Held(std::int64_t held, std::int64_t total) {
    if (retried_) {
      retried_ = false;
      report_.Status(kStatusDownloading);
    }
    if (Clock::now() - lastReport_ < kProgressInterval && held != total) return;
    lastReport_ = Clock::now();
    report_.Progress(fixedProgress_ ? *fixedProgress_ : RowProgress{true, held, total});
  }
  void Retrying(int retry) {
    retried_ = true;
    report_.StatusText(kStatusRetrying + Text("(") + std::to_string(retry) + "/" + std::to_string(kBodyRetries) + ")");
  }

 private:
  using Clock = std::chrono::steady_clock;
  RowReport& report_;
  std::optional<RowProgress> fixedProgress_;  // shown instead of the bytes (an image of an image post)
  Clock::time_point lastReport_;
  bool retried_ = false;
};

// kDiskFailed: the file system refused the body (IsDiskError), or the record its file; another address would fail
// the same way. kStopped: the person stopped the run; nothing of the body is left.
enum class BodyOutcome { kSaved, kFailed, kDiskFailed, kStale, kStopped };

// The run's headers plus the cookies the browser itself would send to address, and no others.
Text HeadersFor(DownloadRun& run, const Text& address) {
  const Text cookies = run.page.CookiesFor(address);
  if (cookies.empty()) return run.mediaHeaders;
  return run.mediaHeaders + (run.mediaHeaders.empty() ? "" : "\r\n") + "Cookie: " + cookies;
}

// Downloads address as part of the row's post through the run's gate: whole, 2xx and not empty, or nothing is
// written. kStale when the rows were replaced before the body was asked for: nothing is asked then. A body that was
// already coming in is still this run's video and is saved under the name claimed for it (or the next free one, when
// that was taken meanwhile), and recorded.
BodyOutcome DownloadInto(DownloadRun& run, RowReport& report, const Text& address, PostFiles& post,
                         const PostPart& part, std::optional<RowProgress> fixedProgress) {
  GatePass pass(run.gate, &run.stop);
  if (!pass.Entered() || run.stop) return BodyOutcome::kStopped;
  if (!report.Current()) return BodyOutcome::kStale;
  const Text path = post.PathOf(part);
  const Text folder = path.substr(0, path.rfind('/'));
  // A template's subfolders are made as they are needed.
  std::error_code folderError;
  std::filesystem::create_directories(folder, folderError);
  TemporaryFile file(folder);
  // A disk error is final for the row: its cause goes to the row, and a full disk stops the run.
  const auto diskFailure = [&] {
    if (!IsDiskError(file.Error())) return false;
    report.Note(DiskErrorText(file.Error()));
    if (IsDiskFull(file.Error())) run.diskFull = true;
    return true;
  };
  if (!file.Valid()) return diskFailure() ? BodyOutcome::kDiskFailed : BodyOutcome::kFailed;
  // Another row found the disk full while this one waited: this body would not fit either.
  if (run.diskFull) {
    report.Note(DiskErrorText(ENOSPC));
    return BodyOutcome::kDiskFailed;
  }
  ProgressReport progress(report, fixedProgress);
  BodyFetchControl control;
  control.stop = &run.stop;
  control.progress = [&progress](std::int64_t held, std::int64_t total) { progress.Held(held, total); };
  control.retrying = [&progress](int retry) { progress.Retrying(retry); };
  const BodyFetchResult fetched = FetchBody(address, HeadersFor(run, address), file, control);
  if (fetched.outcome == BodyFetchOutcome::kStopped || run.stop) return BodyOutcome::kStopped;
  if (fetched.outcome == BodyFetchOutcome::kDiskFailed && diskFailure()) return BodyOutcome::kDiskFailed;
  if (fetched.outcome != BodyFetchOutcome::kSaved || file.Size() == 0) return BodyOutcome::kFailed;
  switch (post.Commit(file, part)) {
    case PartCommit::kSaved:
      return BodyOutcome::kSaved;
    case PartCommit::kUnrecorded:
      report.Note(kRecordFailedNote);
      return BodyOutcome::kDiskFailed;
    case PartCommit::kFailed:
      break;
  }
  return diskFailure() ? BodyOutcome::kDiskFailed : BodyOutcome::kFailed;
}

// The row's status once a body ended without saving the post: stopped, or failed.
const char* UnsavedStatus(const DownloadRun& run) { return run.stop ? kStatusStopped : kStatusFailed; }

// The video of a row: the addresses of the chosen quality, then the row's address and the post's other play
// addresses in order, until one gives the video.
// Returns false when the task must stop quietly.
bool DownloadVideo(DownloadRun& run, RowReport& report, const PlannedRow& planned, PostFiles& post, bool& saved) {
  const std::vector<Text> candidates =
      VideoAddressCandidates(planned.media, planned.address, run.settings.quality);
  bool resolved = false;
  std::vector<Text> fetched;  // video addresses already asked: several play addresses often lead to one video
  for (const Text& candidate : candidates) {
    if (run.stop) break;
    const Text video = VideoAddressOf(planned.media, planned.address, candidate, HeadersFor(run, candidate), &run.stop);
    if (video.empty() || std::find(fetched.begin(), fetched.end(), video) != fetched.end()) continue;
    fetched.push_back(video);
    if (!resolved) {
      if (!report.Status(kStatusResolved)) return false;
      LockedScope locked(run.lock);
      if (!report.Status(kStatusDownloading)) return false;
      resolved = true;
    }
    BodyOutcome outcome = DownloadInto(run, report, video, post, PostPart{}, std::nullopt);
    if (outcome == BodyOutcome::kStale) return false;
    if (outcome == BodyOutcome::kDiskFailed || outcome == BodyOutcome::kStopped) break;
    if (outcome == BodyOutcome::kSaved) {
      saved = true;
      break;
    }
  }
  if (!resolved && run.stop) return report.Status(kStatusStopped);
  return report.Status(!resolved ? kStatusResolveFailed : saved ? kStatusSaved : UnsavedStatus(run));
}

// Every image of an image post, in order, each followed by its live-photo clip; the post is saved when all of
// them are. What an earlier run saved of the post and is still on disk as recorded is not fetched again.
bool DownloadImages(DownloadRun& run, RowReport& report, const PlannedRow& planned, PostFiles& post, bool& saved) {
  const std::vector<Text>& images = planned.media.imageAddresses;
  const std::vector<Text>& clips = planned.media.imageClips;
  if (images.empty()) return report.Status(kStatusResolveFailed);
  if (!report.Status(kStatusResolved)) return false;
  {
    LockedScope locked(run.lock);
    if (!report.Status(kStatusDownloading)) return false;
  }
  const auto count = static_cast<std::int64_t>(images.size());
  bool all = true;
  for (std::size_t i = 0; i < images.size() && all; ++i) {
    const int n = static_cast<int>(i) + 1;
    const RowProgress progress{true, static_cast<std::int64_t>(i), count};
    const auto fetch = [&](const Text& address, const PostPart& part) {
      return post.TakeOver(part) ? BodyOutcome::kSaved : DownloadInto(run, report, address, post, part, progress);
    };
    BodyOutcome outcome = fetch(images[i], PostPart{n, false});
    if (outcome == BodyOutcome::kSaved && i < clips.size() && !clips[i].empty()) {
      outcome = fetch(clips[i], PostPart{n, true});
    }
    if (outcome == BodyOutcome::kStale) return false;
    all = outcome == BodyOutcome::kSaved;
  }
  if (all && !post.Finish()) {
    report.Note(kRecordFailedNote);
    all = false;
  }
  saved = all;
  return report.Status(all ? kStatusSaved : UnsavedStatus(run));
}

}  // namespace

Text FileTitle(const Text& title, int rowNumber) {
  Text cleaned = CleanNameComponent(title);
  return cleaned.empty() ? kBlankTitlePrefix + std::to_string(rowNumber) : cleaned;
}

void VideoDownloadTask(std::int32_t row, std::intptr_t context) {
  auto& run = *reinterpret_cast<DownloadRun*>(context);
  EndReport endReport(run);
  if (row < 0 || row >= static_cast<int>(run.rows.size())) return;
  const PlannedRow& planned = run.rows[static_cast<std::size_t>(row)];
  RowReport report(run, planned.listRow);
  {
    LockedScope locked(run.lock);
    // A full disk or a stop ends the run: rows handed out before it do not start.
    if (run.diskFull || run.stop || !report.Status(kStatusStarted)) return;
  }
  PostFiles post(run, planned);
  bool saved = false;
  bool current;
  if (planned.address.empty() && planned.media.kind == PostMedia::Kind::kVideo) {
    // Nothing to download: end here rather than save an empty file.
    current = report.Status(kStatusResolveFailed);
  } else if (planned.media.kind == PostMedia::Kind::kImages) {
    current = DownloadImages(run, report, planned, post, saved);
  } else {
    current = DownloadVideo(run, report, planned, post, saved);
  }
  if (saved) ++run.saved;
  if (current) report.Ended();
}

}  // namespace tavrimo
