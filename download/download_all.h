// "全部下载": every row of the list downloaded on the process's pool, with a closing message.
#pragma once

#include "concurrency/critical_section.h"
#include "concurrency/thread_pool.h"
#include "runtime/gui_runtime.h"

namespace tavrimo {

inline constexpr char kPoolStartFailedMessage[] = "线程创建失败，请重试！";
inline constexpr char kDownloadDoneTitle[] = "下载完成";
inline constexpr char kDiskFullMessage[] = "磁盘空间不足，下载已停止";
// Followed by the folder's path.
inline constexpr char kFolderFailedMessage[] = "无法创建下载文件夹: ";

// The process-wide objects a download-all run works with; they outlive every run.
struct DownloadContext {
  GuiRuntime& gui;
  ThreadPool& pool;
  CriticalSection& lock;
};

// Menu handler: starts DownloadAllCoordinator on a detached thread and returns at once.
void OnDownloadAllChosen(DownloadContext& context);

// Starts the pool with up to 3 workers, submits the row numbers present at the start in order, polls every 50 ms
// until every task has ended, closes the pool and reports how many videos were saved in a box that closes by itself.
// A pool that cannot start gives "线程创建失败，请重试！"; a day folder that cannot be made, a box naming it; a full disk
// stops the run with kDiskFullMessage; a pool that stops underneath ends the run silently.
void DownloadAllCoordinator(DownloadContext& context);

}  // namespace tavrimo
