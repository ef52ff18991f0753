// Download runs: "全部下载" and "下载选中" on the process's pool, "停止下载", and the run's folder.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "concurrency/critical_section.h"
#include "download/address_expiry.h"
#include "runtime/executor.h"
#include "runtime/page.h"
#include "runtime/prompts.h"
#include "runtime/video_list_view.h"
#include "settings/download_settings.h"
#include "util/types.h"

namespace tavrimo {

class PostRefresher;  // download/post_refresher.h
class SavedPosts;
class ThreadPool;  // concurrency/thread_pool.h

inline constexpr char kPoolStartFailedMessage[] = "线程创建失败，请重试！";
inline constexpr char kDownloadDoneTitle[] = "下载完成";
inline constexpr char kDownloadStoppedTitle[] = "下载已停止";
inline constexpr char kDiskFullMessage[] = "磁盘空间不足，下载已停止";
// Followed by the folder's path.
inline constexpr char kFolderFailedMessage[] = "无法创建下载文件夹: ";

// Where runs stand, between the menu and the coordinator.
struct RunControl {
  std::atomic<bool> running{false};
  std::atomic<bool> stop{false};  // set by "停止下载", cleared when the next run starts
  std::mutex mutex;
  Text lastFolder;  // the folder of the last run; "" before any
};

// The process-wide objects a download run works with; they outlive every run.
struct DownloadContext {
  VideoListView& list;
  PageIdentity& page;  // the media requests look like the page's own
  Prompts& prompts;
  Executor& executor;  // the coordinator runs on one of its detached workers
  ThreadPool& pool;  // the rows of a run go through a RowRunner on it
  CriticalSection& lock;
  SavedPosts* record = nullptr;                 // saved posts are skipped and recorded here; null: none
  std::function<DownloadSettings()> settings{};  // read when a run starts; empty: the defaults
  std::function<DateTime()> now{};               // the local time that names the day folder; empty: the clock's
  Text defaultBase{};                            // the base folder when the settings name none
  // Asks for a post again when a row's addresses ended (download/post_refresher.h); null: no row asks again.
  PostRefresher* refresher = nullptr;
  std::chrono::seconds addressEndMargin = kAddressEndMargin;
  RunControl control{};
  // Told, on the coordinator's thread, the text of the box that ends each run (as the box says it); empty: nobody is.
  std::function<void(const Text&)> onRunEnded{};
};

// Menu handlers (GUI thread). The runs start DownloadCoordinator on a detached thread and return at once.
void OnDownloadAllChosen(DownloadContext& context);
void OnDownloadSelectedChosen(DownloadContext& context);
// "下载筛选结果": the rows a filter shows, ascending; rows that do not exist are left out.
void OnDownloadRowsChosen(DownloadContext& context, std::vector<int> rows);
void OnStopDownloadChosen(DownloadContext& context);
// "打开下载文件夹": the folder of the last run, or the base folder before any run (made when missing), for the
// desktop's file manager to show.
Text FolderToOpen(DownloadContext& context);

// The folder runs write below: the settings' folder, or the context's default when none is set.
Text BaseFolder(DownloadContext& context, const DownloadSettings& settings);

// One run over the chosen rows (ascending list indexes; empty: every row). Skips posts saved already, starts the
// pool with up to max(3, bodies at once) workers, hands each planned row to an idle worker, and reports how many
// videos were saved, and how many were skipped, in a box that closes by itself. A pool that cannot start gives
// "线程创建失败，请重试！"; a folder that cannot be made, a box naming it; a full disk stops the run with
// kDiskFullMessage; "停止下载" starts no further row and cuts the running bodies; a pool that stops underneath ends
// the run silently.
void DownloadCoordinator(DownloadContext& context, const std::vector<int>& chosen);

// How a run that reports to its caller ended (DownloadCoordinator with an end): the caller says what it likes.
struct RunEnd {
  bool started = false;  // false: the pool or the folder failed, and error says why
  Text error;
  int planned = 0;  // rows handed to the run after planning
  int saved = 0;
  int skipped = 0;  // chosen rows saved already
  bool diskFull = false;
  bool stopped = false;  // "停止下载" (or the caller's stop) cut it short
};
// The same run, which shows no box at its end, nor when its pool or its folder fails, but fills end instead; the
// rows' statuses say what became of each one.
void DownloadCoordinator(DownloadContext& context, const std::vector<int>& chosen, RunEnd* end);

// What a run saved, videos and images apart, and whether the person stopped it.
struct RunTally {
  int videos = 0;   // video posts saved
  int images = 0;   // images of the image posts saved
  int skipped = 0;  // chosen posts left out as saved already
  bool stopped = false;
};
// "下载完成,一共下载了N个视频，M张图片." (a count of none is left out, "0个视频" when nothing was saved), or after
// "停止下载" "下载已停止,已下载了…"; on a second line what was skipped.
Text CompletionText(const RunTally& tally);

}  // namespace tavrimo
