// Download-all coordinator.
#include "download/download_all.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "download/download_run.h"
#include "download/file_naming.h"
#include "download/redirect_lookup.h"
#include "runtime/timed_message_box.h"
#include "download/video_download_task.h"
#include "download/video_file_writer.h"
#include "util/date_time_text.h"

namespace tavrimo {
namespace {

constexpr int kMostWorkers = 3;
constexpr std::chrono::milliseconds kPollTime{50};

// True for a day folder's name: eight digits.
bool IsDayFolderName(const Text& name) {
  return name.size() == 8 && name.find_first_not_of("0123456789") == Text::npos;
}

// Removes the temporary files that ended processes left in the day folders under directory.
void RemoveStaleTemporaryFilesUnder(const Text& directory) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    if (IsDayFolderName(it->path().filename().string()) && it->is_directory(error)) {
      RemoveStaleTemporaryFiles(it->path().string());
    }
  }
}

// Waits until ready() holds, the pool stops running, or kPollTime passes. The pool signals each task's end once its
// worker counts as idle again, so the next row is handed out at once and short videos leave no gap.
template <typename Ready>
void WaitForWorkers(ThreadPool& pool, Ready ready) {
  if (ready() || pool.State() != kRunning) return;
  pool.WaitTaskFinished(static_cast<int>(kPollTime.count()));
}

}  // namespace

void OnDownloadAllChosen(DownloadContext& context) {
  context.gui.StartDetachedThread([&context] { DownloadAllCoordinator(context); });
}

void DownloadAllCoordinator(DownloadContext& context) {
  ThreadPool& pool = context.pool;
  VideoListView& list = context.gui.VideoList();
  const int rows = list.RowCount();
  const int workers = rows < kMostWorkers ? rows : kMostWorkers;
  if (!pool.Create(workers, {}, {}, EventPumping::kPump, {})) {
    TimedMessageBox(context.gui.Windows(), kPoolStartFailedMessage);
    return;
  }
  // Tasks hold the run by address until the pool is closed. When the pool stops underneath (the process is
  // ending), tasks may still run, so the run is then deliberately left allocated.
  auto run = std::make_unique<DownloadRun>(context.gui, context.lock);
  // Fixed once: a run across midnight writes into one folder, where its " (2)" numbering holds.
  run->folder = context.gui.RunDirectory() + "/" + DateTimeToText(context.gui.NowLocal(), DateTimeStyle::kDigits, DateTimePart::kDateOnly);
  // The whole path: the base folder may have been deleted since the program started.
  std::error_code folderError;
  std::filesystem::create_directories(run->folder, folderError);
  if (folderError || !IsDirectory(run->folder)) {
    pool.Close(CloseMode::kDropAndWait, {}, EventPumping::kPump);
    TimedMessageBox(context.gui.Windows(), kFolderFailedMessage + run->folder, {}, Text(kDownloadDoneTitle));
    return;
  }
  RemoveStaleTemporaryFilesUnder(context.gui.RunDirectory());
  run->mediaHeaders = MediaRequestHeaders(context.gui.BrowserPageAddress(), context.gui.BrowserUserAgent());
  PlanRun(*run);
  const int planned = static_cast<int>(run->rows.size()) < rows ? static_cast<int>(run->rows.size()) : rows;
  const auto runAddress = reinterpret_cast<std::intptr_t>(run.get());
  list.SetRunProgress(0, planned);

  int nextRow = 0;
  while (nextRow < planned && !run->diskFull) {
    WaitForWorkers(pool, [&] { return pool.IdleCount() > 0; });
    if (pool.State() != kRunning) {
      run.release();
      return;
    }
    const int idle = pool.IdleCount();
    for (int i = 0; i < idle && nextRow < planned; ++i) {
      pool.Submit(&VideoDownloadTask, nextRow, runAddress);  // a refused row simply gets no task
      ++nextRow;
    }
    list.SetRunProgress(run->ended.load(), planned);
  }
  while (!pool.IsIdle()) {
    WaitForWorkers(pool, [&] { return pool.IsIdle(); });
    if (pool.State() != kRunning) {
      run.release();
      return;
    }
    list.SetRunProgress(run->ended.load(), planned);
  }
  pool.Close(CloseMode::kDropAndWait, {}, EventPumping::kPump);
  list.SetRunProgress(0, 0);
  const Text count = std::to_string(run->saved.load());
  const bool diskFull = run->diskFull;
  run.reset();
  if (diskFull) {
    TimedMessageBox(context.gui.Windows(), kDiskFullMessage, {}, Text(kDownloadDoneTitle));
    return;
  }
  TimedMessageBox(context.gui.Windows(), "下载完成,一共下载了" + count + "个视频.", {}, Text(kDownloadDoneTitle));
}

}  // namespace tavrimo
