// Download run coordinator and the menu's download entries.
#include "download/download_all.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "concurrency/row_runner.h"
#include "download/download_run.h"
#include "download/task_helpers.h"
#include "download/redirect_lookup.h"
#include "download/run_planning.h"
#include "runtime/row_status.h"
#include "download/video_download_task.h"
#include "download/video_file_writer.h"
#include "util/date_time_text.h"
#include "util/local_time.h"

namespace tavrimo {
namespace {

constexpr int kMostWorkers = 3;
constexpr std::chrono::milliseconds kPollTime{50};

// True for a day folder's name: eight digits.
bool IsDayFolderName(const Text& name) {
  return name.size() == 8 && name.find_first_not_of("0123456789") == Text::npos;
}

// Removes the temporary files that ended processes left in the day folders under base, and in the run's folder and
// its subfolders (a name template can make them).
void RemoveStaleTemporaryFilesFor(const Text& base, const Text& runFolder) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
    if (IsDayFolderName(it->path().filename().string()) && it->is_directory(error)) {
      RemoveStaleTemporaryFiles(it->path().string());
    }
  }
  RemoveStaleTemporaryFiles(runFolder);
  error.clear();
  for (fs::recursive_directory_iterator it(runFolder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(error)) RemoveStaleTemporaryFiles(it->path().string());
  }
}

// Waits until ready() holds, the workers stop running, or kPollTime passes. A row's end is signalled once its worker
// counts as idle again, so the next row is handed out at once and short videos leave no gap.
template <typename Ready>
void WaitForWorkers(RowRunner& rows, Ready ready) {
  if (ready() || !rows.Running()) return;
  rows.WaitForRowEnd(kPollTime);
}

// The chosen rows (every row when none were chosen) that planning left out as saved already.
std::vector<int> SkippedRows(const DownloadRun& run, const std::vector<int>& chosen) {
  std::vector<int> planned;
  for (const PlannedRow& row : run.rows) planned.push_back(row.listRow);
  std::vector<int> all = chosen;
  if (all.empty()) {
    for (int row = 0, count = run.list.RowCount(); row < count; ++row) all.push_back(row);
  }
  std::vector<int> skipped;
  for (int row : all) {
    if (!std::binary_search(planned.begin(), planned.end(), row)) skipped.push_back(row);
  }
  return skipped;
}

}  // namespace

void OnDownloadAllChosen(DownloadContext& context) {
  context.executor.StartDetached([&context] { DownloadCoordinator(context, {}); });
}

void OnDownloadSelectedChosen(DownloadContext& context) {
  const std::vector<int> chosen = context.list.SelectedRows();
  if (chosen.empty()) return;
  context.executor.StartDetached([&context, chosen] { DownloadCoordinator(context, chosen); });
}

void OnDownloadRowsChosen(DownloadContext& context, std::vector<int> rows) {
  const int count = context.list.RowCount();
  std::erase_if(rows, [count](int row) { return row < 0 || row >= count; });
  if (rows.empty()) return;
  context.executor.StartDetached([&context, rows] { DownloadCoordinator(context, rows); });
}

void OnStopDownloadChosen(DownloadContext& context) {
  if (context.control.running) context.control.stop = true;
}

Text BaseFolder(DownloadContext& context, const DownloadSettings& settings) {
  return settings.folder.empty() ? context.defaultBase : settings.folder;
}

Text FolderToOpen(DownloadContext& context) {
  Text folder;
  {
    std::lock_guard lock(context.control.mutex);
    folder = context.control.lastFolder;
  }
  if (folder.empty() || !IsDirectory(folder)) {
    folder = BaseFolder(context, context.settings ? context.settings() : DownloadSettings{});
  }
  std::error_code ignored;  // a folder that cannot be made is shown as it is: the file manager says why
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

Text CompletionText(const RunTally& tally) {
  Text saved;
  if (tally.videos > 0 || tally.images == 0) saved = std::to_string(tally.videos) + "个视频";
  if (tally.images > 0) saved += (saved.empty() ? "" : "，") + std::to_string(tally.images) + "张图片";
  Text text = (tally.stopped ? "下载已停止,已下载了" : "下载完成,一共下载了") + saved + ".";
  if (tally.skipped > 0) text += "\n跳过" + std::to_string(tally.skipped) + "个已下载的作品";
  return text;
}

void DownloadCoordinator(DownloadContext& context, const std::vector<int>& chosen) {
  DownloadCoordinator(context, chosen, nullptr);
}

void DownloadCoordinator(DownloadContext& context, const std::vector<int>& chosen, RunEnd* end) {
  VideoListView& list = context.list;
  const DownloadSettings settings = context.settings ? context.settings() : DownloadSettings{};
  const int bodiesAtOnce = std::clamp(settings.simultaneousDownloads, 1, kMostSimultaneousDownloads);
  const int rows = chosen.empty() ? list.RowCount() : static_cast<int>(chosen.size());
  const int most = std::max(kMostWorkers, bodiesAtOnce);
  const int workers = std::max(1, std::min(rows, most));
  RunControl& control = context.control;
  // Rows hold the run until the workers are stopped. When the pool stops underneath (the process is ending), rows
  // may still run, so the run is then deliberately left allocated.
  auto run = std::make_unique<DownloadRun>(context.list, context.page, context.lock, control.stop, bodiesAtOnce);
  RowRunner runner(context.pool);
  if (!runner.Start(workers, [&run = *run](int row) { DownloadPlannedRow(run, row); })) {
    if (end != nullptr) {
      end->error = kPoolStartFailedMessage;
      return;
    }
    context.prompts.ShowTimedMessage(kPoolStartFailedMessage);
    return;
  }
  control.stop = false;
  control.running = true;
  run->record = context.record;
  run->refresher = context.refresher;
  run->addressEndMargin = context.addressEndMargin;
  run->settings = settings;
  const Text base = BaseFolder(context, settings);
  // Fixed once: a run across midnight writes into one folder, where its " (2)" numbering holds.
  const DateTime now = context.now ? context.now() : CurrentLocalDateTime();
  const Text day = DayText(now);
  run->folder = settings.dayFolder ? base + "/" + day : base;
  // The whole path: the base folder may have been deleted since the program started.
  std::error_code folderError;
  std::filesystem::create_directories(run->folder, folderError);
  if (folderError || !IsDirectory(run->folder)) {
    runner.Stop();
    control.running = false;
    if (end != nullptr) {
      end->error = kFolderFailedMessage + run->folder;
      return;
    }
    context.prompts.ShowTimedMessage(kFolderFailedMessage + run->folder, kDownloadDoneTitle);
    return;
  }
  {
    std::lock_guard lock(control.mutex);
    control.lastFolder = run->folder;
  }
  RemoveStaleTemporaryFilesFor(base, run->folder);
  run->mediaHeaders = MediaRequestHeaders(context.page.Address(), context.page.UserAgent());
  PlanRun(*run, chosen);
  for (int row : SkippedRows(*run, chosen)) {
    const bool ignored = std::binary_search(run->ignoredRows.begin(), run->ignoredRows.end(), row);
    list.SetCellTextInListing(run->listing, row, kStatusColumn,
                              RowStatusText(ignored ? RowStatus::kIgnored : RowStatus::kAlreadySaved));
  }
  // Every planned row waits its turn in words until a worker takes it.
  for (const PlannedRow& row : run->rows) {
    list.SetCellTextInListing(run->listing, row.listRow, kStatusColumn, RowStatusText(RowStatus::kWaiting));
  }
  const int planned = static_cast<int>(run->rows.size());
  list.SetRunProgress(0, planned);

  int nextRow = 0;
  while (nextRow < planned && !run->diskFull && !control.stop) {
    WaitForWorkers(runner, [&] { return runner.IdleWorkers() > 0 || control.stop; });
    if (!runner.Running()) {
      run.release();
      return;
    }
    const int idle = runner.IdleWorkers();
    for (int i = 0; i < idle && nextRow < planned && !control.stop; ++i) {
      runner.Hand(nextRow);  // a refused row simply gets no task
      ++nextRow;
    }
    list.SetRunProgress(run->ended.load(), planned);
  }
  // Rows waiting at the gate look at the stop again.
  if (control.stop) run->gate.Wake();
  while (!runner.AllEnded()) {
    WaitForWorkers(runner, [&] { return runner.AllEnded(); });
    if (!runner.Running()) {
      run.release();
      return;
    }
    if (control.stop) run->gate.Wake();
    list.SetRunProgress(run->ended.load(), planned);
  }
  runner.Stop();
  // Rows a stop or a full disk kept from starting wait no more.
  const Text notStarted = control.stop ? RowStatusText(RowStatus::kStopped) : "";
  for (const PlannedRow& row : run->rows) {
    if (list.CellText(row.listRow, kStatusColumn) == RowStatusText(RowStatus::kWaiting)) {
      list.SetCellTextInListing(run->listing, row.listRow, kStatusColumn, notStarted);
    }
  }
  list.SetRunProgress(0, 0);
  RunTally tally;
  tally.videos = run->saved.load() - run->savedImagePosts.load();
  tally.images = run->savedImages.load();
  tally.skipped = run->skipped;
  tally.stopped = control.stop;
  const int saved = run->saved.load();
  const bool diskFull = run->diskFull;
  run.reset();
  const bool stopped = control.stop.load();
  control.running = false;
  if (end != nullptr) {
    *end = RunEnd{true, Text(), planned, saved, tally.skipped, diskFull, stopped};
    return;
  }
  const Text text = diskFull ? Text(kDiskFullMessage) : CompletionText(tally);
  if (context.onRunEnded) context.onRunEnded(text);
  context.prompts.ShowTimedMessage(text, tally.stopped && !diskFull ? kDownloadStoppedTitle : kDownloadDoneTitle);
}

}  // namespace tavrimo
