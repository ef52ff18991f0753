// The process-wide variables.
#include "app/globals.h"

namespace tavrimo {

ThreadPool* DownloadPool = nullptr;
CriticalSection* DownloadLock = nullptr;
Text PreviewAddress;
Text PreviewTitle;

void CreateGlobals() {
  if (DownloadPool == nullptr) DownloadPool = new ThreadPool();
  if (DownloadLock == nullptr) DownloadLock = new CriticalSection();
  PreviewAddress.clear();
  PreviewTitle.clear();
}

void ReleaseGlobals() {
  // The pool's destruction would close it without waiting and then free the object under workers that are still
  // running; closing alone stops it from taking work and tells the workers to quit, and the object stays valid for
  // them. The lock needs no closing.
  if (DownloadPool != nullptr) DownloadPool->Close(CloseMode::kDropNoWait);
  Text().swap(PreviewAddress);
  Text().swap(PreviewTitle);
}

}  // namespace tavrimo
