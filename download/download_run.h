// What the tasks of one download-all run share: the GUI runtime, the process-wide download lock, what was fixed
// when the run started (the listing, the day folder, every row's file name, the request headers) and the count.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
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

  // Tasks that have ended, so that the coordinator can hand out the next row at once.
  void TaskEnded() {
    {
      std::lock_guard hold(endedMutex_);
      ++ended_;
    }
    endedChanged_.notify_all();
  }
  int EndedTasks() {
    std::lock_guard hold(endedMutex_);
    return ended_;
  }
  // Waits until more than seen tasks have ended or the time is up; the number ended.
  int WaitForTaskEnd(int seen, std::chrono::milliseconds limit) {
    std::unique_lock hold(endedMutex_);
    endedChanged_.wait_for(hold, limit, [&] { return ended_ > seen; });
    return ended_;
  }

 private:
  std::mutex endedMutex_;
  std::condition_variable endedChanged_;
  int ended_ = 0;
};

}  // namespace tavrimo
