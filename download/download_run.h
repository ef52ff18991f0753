// What the tasks of one download-all run share: the GUI runtime, the process-wide download lock, the file names
// handed out so far and the number of videos saved.
#pragma once

#include <atomic>

#include "concurrency/critical_section.h"
#include "download/video_file_writer.h"
#include "runtime/gui_runtime.h"

namespace tavrimo {

struct DownloadRun {
  DownloadRun(GuiRuntime& runtime, CriticalSection& downloadLock) : gui(runtime), lock(downloadLock) {}
  GuiRuntime& gui;
  CriticalSection& lock;
  FileNameClaims names;
  std::atomic<int> saved{0};
};

}  // namespace tavrimo
