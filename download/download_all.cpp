// Download-all coordinator.
#include "download/download_all.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "download/download_run.h"
#include "download/file_naming.h"
#include "download/redirect_lookup.h"
#include "download/timed_message_box.h"
#include "download/video_download_task.h"
#include "download/video_file_writer.h"
#include "util/date_time_text.h"

namespace tavrimo {
namespace {

constexpr int kMostWorkers = 3;
constexpr std::chrono::milliseconds kPollTime{50};
// How long a worker whose task has ended may take to count as idle before the coordinator looks again.
constexpr std::chrono::milliseconds kIdleSettleTime{5};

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

// Waits until ready() holds, the pool stops running, or kPollTime passes; wakes early when a task ends.
template <typename Ready>
void WaitForWorkers(DownloadRun& run, ThreadPool& pool, Ready ready) {
  const int seen = run.EndedTasks();
  if (ready() || pool.State() != kRunning) return;
  if (run.WaitForTaskEnd(seen, kPollTime) == seen) return;
  // A task ended: its worker counts as idle a moment after the task returns.
  const auto settle = std::chrono::steady_clock::now() + kIdleSettleTime;
  while (!ready() && pool.State() == kRunning && std::chrono::steady_clock::now() < settle) {
    std::this_thread::yield();
  }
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
  if (!pool.Create(workers, {}, {}, kPumpEvents, {})) {
    TimedMessageBox(context.gui.Windows(), kPoolStartFailedMessage);
    return;
  }
  // Tasks hold the run by address until the pool is closed. When the pool stops underneath (the process is
  // ending), tasks may still run, so the run is then deliberately left allocated.
  auto run = std::make_unique<DownloadRun>(context.gui, context.lock);
  // Fixed once: a run across midnight writes into one folder, where its " (2)" numbering holds.
  run->folder = context.gui.RunDirectory() + "/" + DateTimeToText(context.gui.NowLocal(), kDateTimeDigits, kDateOnly);
  if (!IsDirectory(run->folder)) ::mkdir(run->folder.c_str(), 0755);
  RemoveStaleTemporaryFilesUnder(context.gui.RunDirectory());
  run->mediaHeaders = MediaRequestHeaders(context.gui.BrowserPageAddress(), context.gui.BrowserUserAgent());
  PlanRun(*run);
  const int planned = static_cast<int>(run->rows.size()) < rows ? static_cast<int>(run->rows.size()) : rows;
  const auto runAddress = reinterpret_cast<std::intptr_t>(run.get());
  list.SetRunProgress(0, planned);

  int nextRow = 0;
  while (nextRow < planned) {
    WaitForWorkers(*run, pool, [&] { return pool.IdleCount() > 0; });
    if (pool.State() != kRunning) {
      run.release();
      return;
    }
    const int idle = pool.IdleCount();
    for (int i = 0; i < idle && nextRow < planned; ++i) {
      pool.Submit(&VideoDownloadTask, nextRow, runAddress);  // a refused row simply gets no task
      ++nextRow;
    }
    list.SetRunProgress(run->EndedTasks(), planned);
  }
  while (!pool.IsIdle()) {
    WaitForWorkers(*run, pool, [&] { return pool.IsIdle(); });
    if (pool.State() != kRunning) {
      run.release();
      return;
    }
    list.SetRunProgress(run->EndedTasks(), planned);
  }
  pool.Close(kCloseDropAndWait, {}, kPumpEvents);
  list.SetRunProgress(0, 0);
  const Text count = std::to_string(run->saved.load());
  run.reset();
  TimedMessageBox(context.gui.Windows(), "下载完成,一共下载了" + count + "个视频.", 0u, Text(kDownloadDoneTitle));
}

}  // namespace tavrimo
