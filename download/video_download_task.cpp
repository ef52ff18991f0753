// Per-video download task.
#include "download/video_download_task.h"

#include <sys/stat.h>

#include "download/file_naming.h"
#include "download/redirect_lookup.h"
#include "net/request_object_fetch.h"
#include "util/date_time_text.h"

namespace tavrimo {
namespace {

constexpr int kTitleColumn = 1;
constexpr int kAddressColumn = 2;
constexpr int kStatusColumn = 3;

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

// The video body, or nothing when the request failed, answered with a status other than 2xx or broke off.
std::optional<ByteSet> DownloadBody(const Text& location) {
  int status = 0;
  RequestObjectFetchOptions options;
  options.statusCode = &status;
  ByteSet body = RequestObjectFetch(location, options);
  if (status < 200 || status > 299) return std::nullopt;
  return body;
}

}  // namespace

Text CleanTitle(const Text& title) {
  Text cleaned = ReplacePairs(title, {}, {}, {}, {{"\\", ""}, {"/", ""}, {":", ""}, {"*", ""}, {"?", ""}});
  return ReplacePairs(cleaned, {}, {}, {}, {{"\"", ""}, {">", ""}, {"<", ""}, {"|", ""}});
}

void VideoDownloadTask(std::int32_t row, std::intptr_t context) {
  auto& run = *reinterpret_cast<DownloadRun*>(context);
  VideoListView& list = run.gui.VideoList();

  const Text folder = run.gui.RunDirectory() + "/" + DateTimeToText(run.gui.NowLocal(), kDateTimeDigits, kDateOnly);
  if (!IsDirectory(folder)) ::mkdir(folder.c_str(), 0755);  // a lost race with another task is harmless

  {
    LockedScope locked(run.lock);
    list.SetCellText(row, kStatusColumn, kStatusStarted);
  }
  const Text address = list.CellText(row, kAddressColumn);
  const Text location = LookUpLocation(address);
  if (location.empty()) {
    // Nothing to download: end here rather than save an empty file.
    list.SetCellText(row, kStatusColumn, kStatusResolveFailed);
    list.RowDownloadEnded(row);
    return;
  }
  list.SetCellText(row, kStatusColumn, kStatusResolved);
  {
    LockedScope locked(run.lock);
    list.SetCellText(row, kStatusColumn, kStatusDownloading);
  }
  std::optional<ByteSet> body;
  {
    LockedScope locked(run.lock);
    body = DownloadBody(location);
  }
  // A new listing may have replaced the row while the video came in: its title now names another video, and
  // saving under it would store this video as that one. The row is no longer this task's to report on.
  if (list.CellText(row, kAddressColumn) != address) return;
  bool saved = false;
  if (body) {
    const Text name = run.names.Claim(CleanTitle(list.CellText(row, kTitleColumn)));
    saved = WriteFileAtomically(folder + "/" + name, *body);
  }
  if (saved) ++run.saved;
  list.SetCellText(row, kStatusColumn, saved ? kStatusSaved : kStatusFailed);
  list.RowDownloadEnded(row);
}

}  // namespace tavrimo
