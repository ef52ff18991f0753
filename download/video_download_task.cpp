// Per-row download task.
#include "download/video_download_task.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "download/address_expiry.h"
#include "download/body_fetch.h"
#include "download/post_refresher.h"
#include "download/run_planning.h"
#include "naming/name_claims.h"
#include "naming/name_cleaning.h"
#include "download/post_extras.h"
#include "download/post_files.h"
#include "download/quality_choice.h"
#include "download/redirect_lookup.h"
#include "record/saved_posts.h"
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
  bool Status(RowStatus status) { return StatusText(RowStatusText(status)); }
  // The row's first body waits for its turn at the run's gate as "等待中" and shows "正在下载!" once past it; later
  // bodies of the row (the images of an image post, another address) keep what the cell shows.
  bool WaitingForFirstBody() { return bodyStarted_ || Status(RowStatus::kWaiting); }
  bool FirstBodyStarted() { return std::exchange(bodyStarted_, true) || Status(RowStatus::kDownloading); }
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
  bool bodyStarted_ = false;
};

// Shows a body's progress on its row now and then, and puts "正在下载!" back once a retried body comes in again.
class ProgressReport {
 public:
  ProgressReport(RowReport& report, std::optional<RowProgress> fixedProgress)
      : report_(report), fixedProgress_(fixedProgress) {}

  void Held(std::int64_t held, std::int64_t total) {
    if (retried_) {
      retried_ = false;
      report_.Status(RowStatus::kDownloading);
    }
    if (Clock::now() - lastReport_ < kProgressInterval && held != total) return;
    lastReport_ = Clock::now();
    report_.Progress(fixedProgress_ ? *fixedProgress_ : RowProgress{true, held, total});
  }
  void Retrying(int retry) {
    retried_ = true;
    report_.StatusText(RetryingStatusText(retry, kBodyRetries));
  }

 private:
  using Clock = std::chrono::steady_clock;
  RowReport& report_;
  std::optional<RowProgress> fixedProgress_;  // shown instead of the bytes (an image of an image post)
  Clock::time_point lastReport_;
  bool retried_ = false;
};

// kDiskFailed: the file system refused the body (IsDiskError), or the record its file; another address would fail
// the same way. kStopped: the person stopped the run; nothing of the body is left. kEnded: the address had ended
// when the body was to start, so it was not asked.
enum class BodyOutcome { kSaved, kFailed, kDiskFailed, kStale, kStopped, kEnded };

// What one address's answer told of it beyond the outcome.
struct AddressAnswer {
  int status = 0;         // the last answer's status; 0 when none arrived or nothing was asked
  bool answered = false;  // it served something (a redirect, or body bytes) before it ended
};

// The addresses a row downloads from: the planned post's, until the post is asked for again once they end.
struct RowSource {
  Text address;     // stands for the address cell
  PostMedia media;
  bool refreshed = false;  // the post was asked for again: never a second time for this row
  bool answered = false;   // an address of the post answered in this run, so a later 403 means it has ended
  bool noted = false;      // the row's note tells why it failed already
};

// The row may still ask for its post again.
bool CanRefresh(const DownloadRun& run, const RowSource& source) {
  return run.refresher != nullptr && !source.refreshed && !source.media.postId.empty();
}

// The end of one of the post's own addresses: the post's cdn_url_expired names the end of a video's.
std::optional<std::int64_t> EndOf(const PostMedia& media, const Text& address) {
  return AddressEnd(address, media.kind == PostMedia::Kind::kVideo ? media.addressesEnd : 0);
}

// Whether a body at an address ending at end must wait for fresh addresses instead of starting now.
bool EndedBeforeStart(const DownloadRun& run, const RowSource& source, std::optional<std::int64_t> end) {
  return CanRefresh(run, source) && AddressEnded(end, UnixSecondsNow(), run.addressEndMargin);
}

// Whether asking for the post again may mend a failed address: it was not asked because it had ended, or the CDN
// refused it with 403 after the post had answered in this run, or once its end had passed.
bool RefreshMends(const DownloadRun& run, const RowSource& source, std::optional<std::int64_t> end, bool asked,
                  const AddressAnswer& answer) {
  if (!CanRefresh(run, source)) return false;
  if (!asked) return true;
  if (answer.status != 403) return false;
  return source.answered || answer.answered || AddressEnded(end, UnixSecondsNow(), std::chrono::seconds(0));
}

// A fresh post fits the row when the files the run claimed for it still fit: the same kind, and for an image post
// as many images with clips on the same ones.
bool FitsRow(const PlannedRow& planned, const PostMedia& fresh) {
  const PostMedia& media = planned.media;
  if (fresh.kind != media.kind) return false;
  if (media.kind == PostMedia::Kind::kVideo) return true;
  return fresh.imageAddresses.size() == media.imageAddresses.size() && ClipNumbers(fresh) == ClipNumbers(media);
}

inline constexpr char kRefreshFailedNote[] = "下载地址已过期，重新获取作品失败: ";
inline constexpr char kChangedPostNote[] = "下载地址已过期，重新获取的作品与列表中的不一致";
inline constexpr char kFreshFailedNote[] = "下载地址已过期，重新获取的地址也无法下载";

// Asks the run's refresher for the row's post again, one row at a time across the run, and takes the fresh
// addresses. False, the cause in the row's note, when the post did not come or no longer fits the row.
bool RefreshRow(DownloadRun& run, RowReport& report, const PlannedRow& planned, RowSource& source) {
  source.refreshed = true;
  const Result<ListedPost> fresh = [&] {
    std::lock_guard lock(run.refreshing);
    return run.refresher->Refresh(source.media.postId);
  }();
  if (!fresh.Ok()) {
    report.Note(kRefreshFailedNote + fresh.Error());
    source.noted = true;
    return false;
  }
  const ListedPost& post = fresh.Value();
  if ((!post.media.postId.empty() && post.media.postId != source.media.postId) || !FitsRow(planned, post.media)) {
    report.Note(kChangedPostNote);
    source.noted = true;
    return false;
  }
  source.address = post.address;
  source.media = post.media;
  source.media.postId = planned.media.postId;
  // The new addresses have not answered yet.
  source.answered = false;
  return true;
}

// The note of a row whose fresh addresses failed as well, with the last refusal's status when there was one.
Text FreshFailedNote(int status) {
  return status > 0 ? Text(kFreshFailedNote) + " (HTTP " + std::to_string(status) + ")" : Text(kFreshFailedNote);
}

// The run's headers plus the cookies the browser itself would send to address, and no others.
Text HeadersFor(DownloadRun& run, const Text& address) {
  const Text cookies = run.page.CookiesFor(address);
  if (cookies.empty()) return run.mediaHeaders;
  return run.mediaHeaders + (run.mediaHeaders.empty() ? "" : "\r\n") + "Cookie: " + cookies;
}

// Downloads address as part of the row's post through the run's gate: whole, 2xx and not empty, or nothing is
// written. kStale when the rows were replaced before the body was asked for: nothing is asked then. kEnded when,
// past the gate, endsBy says the address has ended: nothing is asked either. A body that was already coming in is
// still this run's video and is saved under the name claimed for it (or the next free one, when that was taken
// meanwhile), and recorded. answer tells what the address answered.
BodyOutcome DownloadInto(DownloadRun& run, RowReport& report, const Text& address, PostFiles& post,
                         const PostPart& part, std::optional<RowProgress> fixedProgress,
                         const std::function<bool()>& endsBy, AddressAnswer& answer) {
  answer = AddressAnswer{};
  if (!report.WaitingForFirstBody()) return BodyOutcome::kStale;
  GatePass pass(run.gate, &run.stop);
  if (!pass.Entered() || run.stop) return BodyOutcome::kStopped;
  if (!report.Current()) return BodyOutcome::kStale;
  {
    LockedScope locked(run.lock);
    if (!report.FirstBodyStarted()) return BodyOutcome::kStale;
  }
  // A row may wait long at the gate: its address is looked at again just before the body starts.
  if (endsBy && endsBy()) return BodyOutcome::kEnded;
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
  answer.status = fetched.status;
  answer.answered = fetched.bytesReceived > 0;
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
RowStatus UnsavedStatus(const DownloadRun& run) { return run.stop ? RowStatus::kStopped : RowStatus::kFailed; }

// Writes the sidecar listing every file of the post saved so far, as the post's last extra; false when it could
// not be saved.
bool SaveSidecar(DownloadRun& run, const PlannedRow& planned, PostFiles& post) {
  const PostPart part{0, false, kSidecarSuffix};
  const Text path = post.PathOf(part);
  const Text folder = path.substr(0, path.rfind('/'));
  std::vector<SidecarEntry> entries;
  for (const SavedFile& file : post.Files()) {
    if (file.path == path) continue;
    const std::size_t slash = file.path.rfind('/');
    entries.push_back(SidecarEntry{slash == Text::npos ? file.path : file.path.substr(slash + 1), file.size});
  }
  const Text text = SidecarText(planned.media, planned.title, entries, static_cast<std::int64_t>(std::time(nullptr)));
  TemporaryFile file(folder);
  if (!file.Valid() || !file.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) return false;
  if (post.Commit(file, part) == PartCommit::kSaved) return true;
  if (IsDiskFull(file.Error())) run.diskFull = true;
  return false;
}

// Saves the files kept beside the row's saved media, in planned.extras's order: the cover and the music by the
// media's own road (the gate, the headers, retries and resume), each address of theirs in turn, then the sidecar.
// An extra that is on disk already is kept. A failed extra adds its note to the row and fails nothing else: the next
// run fetches it again. The addresses are fresh's: the post as asked for again when its addresses had ended, whose
// cover and music addresses are as fresh. False when the rows were replaced meanwhile: the task then stops quietly.
bool SaveExtras(DownloadRun& run, RowReport& report, const PlannedRow& planned, const PostMedia& fresh,
                PostFiles& post) {
  std::vector<Text> notes;
  const PostDetails& details = fresh.details;
  for (const Text& suffix : planned.extras) {
    if (run.stop || run.diskFull) break;
    // The suffix as the constant PostPart names it by.
    const bool cover = suffix == kCoverSuffix;
    const bool sidecar = suffix == kSidecarSuffix;
    const char* const extra = cover ? kCoverSuffix : sidecar ? kSidecarSuffix : kMusicSuffix;
    const char* const failed = cover ? kCoverFailedNote : sidecar ? kSidecarFailedNote : kMusicFailedNote;
    if (!post.CanKeepExtras()) {
      notes.push_back(failed);
      continue;
    }
    if (sidecar) {
      if (!SaveSidecar(run, planned, post)) notes.push_back(failed);
      continue;
    }
    if (post.HasExtra(extra)) continue;
    const std::vector<Text>& addresses = cover ? details.coverAddresses : details.music.addresses;
    BodyOutcome outcome = BodyOutcome::kFailed;
    for (const Text& address : addresses) {
      AddressAnswer answer;
      outcome = DownloadInto(run, report, address, post, PostPart{0, false, extra}, std::nullopt, {}, answer);
      if (outcome != BodyOutcome::kFailed) break;
    }
    if (outcome == BodyOutcome::kStale) return false;
    if (outcome != BodyOutcome::kSaved && !run.stop) notes.push_back(failed);
  }
  // The row's note says which extras failed, and no longer what an earlier run's extras did once all are there.
  if (!planned.extras.empty()) {
    Text note;
    for (const Text& each : notes) note += (note.empty() ? "" : "；") + each;
    report.Note(note);
  }
  return report.Current();
}

// The video of a row: the addresses of the chosen quality, then the row's address and the post's other play
// addresses in order, until one gives the video. When an address has ended, or the CDN refuses it as ended, the post
// is asked for once more and the walk starts over with its fresh addresses, chosen by the same rule.
// Returns false when the task must stop quietly.
bool DownloadVideo(DownloadRun& run, RowReport& report, const PlannedRow& planned, PostFiles& post, bool& saved) {
  RowSource source{planned.address, planned.media};
  bool resolved = false;
  BodyOutcome last = BodyOutcome::kFailed;
  int lastStatus = 0;  // of the fresh addresses' last refusal
  bool startOver = true;
  while (startOver) {
    startOver = false;
    const std::vector<Text> candidates =
        VideoAddressCandidates(source.media, source.address, run.settings.quality);
    std::vector<Text> fetched;  // video addresses already asked: several play addresses often lead to one video
    // Asks for the post again and starts over with it; false when the row ends failed.
    const auto refresh = [&] {
      if (!RefreshRow(run, report, planned, source)) return false;
      startOver = true;
      return true;
    };
    for (const Text& candidate : candidates) {
      if (run.stop) break;
      const std::optional<std::int64_t> end = EndOf(source.media, candidate);
      const bool ask = !EndedBeforeStart(run, source, end);
      AddressAnswer looked;
      const Text video = ask ? VideoAddressOf(source.media, source.address, candidate, HeadersFor(run, candidate),
                                              &run.stop, &looked.status)
                             : Text();
      if (video.empty()) {
        if (run.stop) break;
        if (RefreshMends(run, source, end, ask, looked)) {
          if (!refresh()) return report.Status(RowStatus::kFailed);
          break;
        }
        if (source.refreshed) lastStatus = looked.status;
        continue;
      }
      // A looked-up address answered; a quality's own address was not asked yet (its body answers for it).
      if (looked.status != 0) source.answered = true;
      if (std::find(fetched.begin(), fetched.end(), video) != fetched.end()) continue;
      fetched.push_back(video);
      if (!resolved) {
        if (!report.Status(RowStatus::kResolved)) return false;
        resolved = true;
      }
      // The address a play address leads to carries its own end, if any; a quality's own is the post's.
      const std::optional<std::int64_t> bodyEnd = video == candidate ? end : AddressEnd(video);
      const auto endsBy = [&] { return EndedBeforeStart(run, source, bodyEnd); };
      AddressAnswer body;
      const BodyOutcome outcome = DownloadInto(run, report, video, post, PostPart{}, std::nullopt, endsBy, body);
      last = outcome;
      if (outcome == BodyOutcome::kStale) return false;
      if (outcome == BodyOutcome::kDiskFailed || outcome == BodyOutcome::kStopped) break;
      if (outcome == BodyOutcome::kSaved) {
        saved = true;
        break;
      }
      if (RefreshMends(run, source, bodyEnd, outcome != BodyOutcome::kEnded, body)) {
        if (!refresh()) return report.Status(RowStatus::kFailed);
        break;
      }
      if (body.answered) source.answered = true;
      if (source.refreshed) lastStatus = body.status;
    }
  }
  if (!resolved && run.stop) return report.Status(RowStatus::kStopped);
  const bool addressesFailed = !saved && !run.stop && last != BodyOutcome::kDiskFailed;
  if (source.refreshed && addressesFailed && !source.noted) report.Note(FreshFailedNote(lastStatus));
  // A post asked for again had something to download: its failure is the download's.
  if (!resolved) return report.Status(source.refreshed ? RowStatus::kFailed : RowStatus::kResolveFailed);
  if (saved && !SaveExtras(run, report, planned, source.media, post)) return false;
  return report.Status(saved ? RowStatus::kSaved : UnsavedStatus(run));
}

// The address of an image post's part: image n, or its clip.
const Text& PartAddress(const PostMedia& media, const PostPart& part) {
  const std::size_t i = static_cast<std::size_t>(part.n - 1);
  return part.clip ? media.imageClips[i] : media.imageAddresses[i];
}

// Every image of an image post, in order, each followed by its live-photo clip; the post is saved when all of
// them are. What an earlier run saved of the post and is still on disk as recorded is not fetched again. A part
// whose address has ended, or is refused as ended, is fetched again at the post's fresh address, once per row.
bool DownloadImages(DownloadRun& run, RowReport& report, const PlannedRow& planned, PostFiles& post, bool& saved) {
  RowSource source{planned.address, planned.media};
  const std::vector<Text>& clips = planned.media.imageClips;
  const std::size_t images = planned.media.imageAddresses.size();
  if (images == 0) return report.Status(RowStatus::kResolveFailed);
  if (!report.Status(RowStatus::kResolved)) return false;
  const auto count = static_cast<std::int64_t>(images);
  bool all = true;
  BodyOutcome last = BodyOutcome::kFailed;
  int lastStatus = 0;  // of the fresh addresses' last refusal
  for (std::size_t i = 0; i < images && all; ++i) {
    const int n = static_cast<int>(i) + 1;
    const RowProgress progress{true, static_cast<std::int64_t>(i), count};
    const auto fetch = [&](const PostPart& part) {
      if (post.TakeOver(part)) return BodyOutcome::kSaved;
      for (;;) {
        const Text address = PartAddress(source.media, part);
        const std::optional<std::int64_t> end = EndOf(source.media, address);
        const auto endsBy = [&] { return EndedBeforeStart(run, source, end); };
        AddressAnswer answer;
        const BodyOutcome outcome = DownloadInto(run, report, address, post, part, progress, endsBy, answer);
        // kEnded comes only while the row may still ask again, so it always asks.
        if (outcome == BodyOutcome::kSaved || !RefreshMends(run, source, end, outcome != BodyOutcome::kEnded, answer)) {
          if (outcome == BodyOutcome::kSaved || answer.answered) source.answered = true;
          if (source.refreshed) lastStatus = answer.status;
          return outcome;
        }
        if (!RefreshRow(run, report, planned, source)) return BodyOutcome::kFailed;
      }
    };
    BodyOutcome outcome = fetch(PostPart{n, false});
    if (outcome == BodyOutcome::kSaved && i < clips.size() && !clips[i].empty()) outcome = fetch(PostPart{n, true});
    if (outcome == BodyOutcome::kStale) return false;
    last = outcome;
    all = outcome == BodyOutcome::kSaved;
  }
  if (all && !post.Finish()) {
    report.Note(kRecordFailedNote);
    all = false;
  }
  const bool addressesFailed = !all && !run.stop && last != BodyOutcome::kDiskFailed;
  if (source.refreshed && addressesFailed && !source.noted) report.Note(FreshFailedNote(lastStatus));
  saved = all;
  if (saved && !SaveExtras(run, report, planned, source.media, post)) return false;
  return report.Status(all ? RowStatus::kSaved : UnsavedStatus(run));
}

// A row whose media an earlier run saved: only the files kept beside them that are missing are fetched.
bool DownloadExtrasOnly(DownloadRun& run, RowReport& report, const PlannedRow& planned, PostFiles& post) {
  if (!report.Status(RowStatus::kResolved)) return false;
  {
    LockedScope locked(run.lock);
    if (!report.Status(RowStatus::kDownloading)) return false;
  }
  if (!SaveExtras(run, report, planned, planned.media, post)) return false;
  return report.Status(RowStatus::kSaved);
}

}  // namespace

void DownloadPlannedRow(DownloadRun& run, int row) {
  EndReport endReport(run);
  if (row < 0 || row >= static_cast<int>(run.rows.size())) return;
  const PlannedRow& planned = run.rows[static_cast<std::size_t>(row)];
  RowReport report(run, planned.listRow);
  {
    LockedScope locked(run.lock);
    // A full disk or a stop ends the run: rows handed out before it do not start.
    if (run.diskFull || run.stop || !report.Status(RowStatus::kStarted)) return;
  }
  PostFiles post(run, planned);
  bool saved = false;
  bool current;
  if (planned.extrasOnly) {
    current = DownloadExtrasOnly(run, report, planned, post);
    saved = current;
  } else if (planned.address.empty() && planned.media.kind == PostMedia::Kind::kVideo) {
    // Nothing to download: end here rather than save an empty file.
    current = report.Status(RowStatus::kResolveFailed);
  } else if (planned.media.kind == PostMedia::Kind::kImages) {
    current = DownloadImages(run, report, planned, post, saved);
  } else {
    current = DownloadVideo(run, report, planned, post, saved);
  }
  if (saved) {
    if (planned.media.kind == PostMedia::Kind::kImages) {
      ++run.savedImagePosts;
      run.savedImages += static_cast<int>(planned.media.imageAddresses.size());
    }
    ++run.saved;
  }
  if (current) report.Ended();
}

}  // namespace tavrimo
