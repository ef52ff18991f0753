// The program's process-wide variables, made at start and released at the end.
#pragma once

#include "concurrency/critical_section.h"
#include "concurrency/thread_pool.h"
#include "util/types.h"

namespace tavrimo {

// The download pool, not started until "全部下载" is chosen. Allocated by CreateGlobals and never freed (see
// ReleaseGlobals): its workers may still run when the program ends.
extern ThreadPool* DownloadPool;
// The lock around the download tasks' status writes and video requests; allocated like DownloadPool, never freed.
extern CriticalSection* DownloadLock;
// The media address and the title of the last preview; GUI thread only.
extern Text PreviewAddress;
extern Text PreviewTitle;

// Creates DownloadPool (a stopped pool), then DownloadLock (ready to enter); the two preview texts start empty.
void CreateGlobals();

// The end routine: closes DownloadPool without waiting for its workers (close mode 2), then frees the preview texts.
// DownloadPool and DownloadLock stay allocated: a worker still running a download uses both, and it is cut off only
// when the process ends, so neither may be destroyed before that. GUI thread, after the message loop.
void ReleaseGlobals();

}  // namespace tavrimo
