// Download-all coordinator.
#include "download/download_all.h"

#include <atomic>
#include <memory>
#include <string>

#include "download/delay_pumping.h"
#include "download/download_run.h"
#include "download/timed_message_box.h"
#include "download/video_download_task.h"

namespace tavrimo {
namespace {

constexpr int kMostWorkers = 3;
constexpr int kPollMs = 50;

}  // namespace

void OnDownloadAllChosen(DownloadContext& context) {
  context.gui.StartDetachedThread([&context] { DownloadAllCoordinator(context); });
}

void DownloadAllCoordinator(DownloadContext& context) {
  ThreadPool& pool = context.pool;
  const int rows = context.gui.VideoList().RowCount();
  const int workers = rows < kMostWorkers ? rows : kMostWorkers;
  if (!pool.Create(workers, {}, {}, kPumpEvents, {})) {
    TimedMessageBox(context.gui.Windows(), kPoolStartFailedMessage);
    return;
  }
  // Tasks hold the run by address until the pool is closed. When the pool stops underneath (the process is
  // ending), tasks may still run, so the run is then deliberately left allocated.
  auto run = std::make_unique<DownloadRun>(context.gui, context.lock);
  const auto runAddress = reinterpret_cast<std::intptr_t>(run.get());

  std::atomic<int> nextRow{0};
  while (nextRow.load() < rows) {
    int idle = pool.IdleCount();
    while (idle == 0) {
      if (pool.State() != kRunning) {
        run.release();
        return;
      }
      DelayPumping(kPollMs);
      idle = pool.IdleCount();
    }
    for (int i = 0; i < idle && nextRow.load() < rows; ++i) {
      pool.Submit(&VideoDownloadTask, nextRow.load(), runAddress);  // a refused row simply gets no task
      nextRow.fetch_add(1);
    }
  }
  for (;;) {
    if (pool.IsIdle()) break;
    if (pool.State() != kRunning) {
      run.release();
      return;
    }
    DelayPumping(kPollMs);
  }
  pool.Close(kCloseDropAndWait, {}, kPumpEvents);
  const Text count = std::to_string(run->saved.load());
  run.reset();
  TimedMessageBox(context.gui.Windows(), "下载完成,一共下载了" + count + "个视频.", 0u, Text(kDownloadDoneTitle));
}

}  // namespace tavrimo
