// What the tasks of one download-all run share: the GUI runtime, the process-wide download lock, what was fixed
// when the run started (the listing, the day folder, every row's file name, the request headers) and the count.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "concurrency/critical_section.h"
#include "runtime/gui_runtime.h"

namespace tavrimo {

// One row as the run found it when it started.
struct PlannedRow {
  Text address;     // the address cell
  PostMedia media;  // the post behind the row
  Text fileName;    // a video's claimed file name, or an image post's claimed stem
};

struct DownloadRun {
  DownloadRun(GuiRuntime& runtime, CriticalSection& downloadLock) : gui(runtime), lock(downloadLock) {}
  GuiRuntime& gui;
  CriticalSection& lock;
  std::uint64_t listing = 0;  // the listing whose rows this run downloads
  Text folder;                // the day folder, fixed when the run starts
  Text mediaHeaders;          // CR LF separated Referer and User-Agent lines for every media request
  std::vector<PlannedRow> rows;
  std::atomic<int> saved{0};

  std::atomic<int> ended{0};  // tasks that have ended, for the run's overall progress
  std::atomic<bool> diskFull{false};  // a body could not be saved for want of space: no further row starts
};

}  // namespace tavrimo
