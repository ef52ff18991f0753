// What a person chooses in the settings window: about downloads, and whether the browser shows its window. Kept by
// the application between runs; a download run reads them once, when it starts, and the browser when it starts.
#pragma once

#include "util/types.h"

namespace tavrimo {

// Which of a video's listed qualities is saved.
enum class VideoQuality {
  kBestH264,  // "最高(H.264)": the highest bit rate that is not H.265; plays everywhere
  kBestAny,   // "最高(含H.265)": the highest bit rate of all
  kStandard,  // "标准": the post's play address
};

// How the browser the listing drives is started.
enum class BrowserWindow {
  kHidden,  // "隐藏（默认）": headless; the page is shown in a live view when a person must act in it
  kShown,   // "显示窗口": an ordinary window of its own, in which the person watches and acts directly
};

inline constexpr char kDefaultNameTemplate[] = "{title}";
inline constexpr int kDefaultSimultaneousDownloads = 3;
inline constexpr int kMostSimultaneousDownloads = 8;
// "全部同步" waits this long between two followed sources, +-50 % at random, so that a check of many sources does not ask
// the service as fast as it can.
inline constexpr int kDefaultSyncPauseSeconds = 10;
inline constexpr int kMostSyncPauseSeconds = 3600;

// What is saved beside a post's media, each off unless the person turns it on.
struct ExtraFiles {
  bool sidecar = false;  // "<name>.json": the post's text, numbers, music and the files saved
  bool cover = false;    // "<name>_cover.jpg"
  bool music = false;    // "<name>_music.mp3", for a post that has music
  bool Any() const { return sidecar || cover || music; }
};

struct DownloadSettings {
  Text folder;                             // the base folder; "" keeps the program's default
  Text nameTemplate = kDefaultNameTemplate;  // fields as in kNameTemplateFields; '/' makes subfolders
  bool dayFolder = true;                   // each run writes below <folder>/<yyyyMMdd>
  int simultaneousDownloads = kDefaultSimultaneousDownloads;  // 1 to kMostSimultaneousDownloads
  VideoQuality quality = VideoQuality::kBestH264;
  BrowserWindow browserWindow = BrowserWindow::kHidden;
  ExtraFiles extras{};
  // Following.
  bool redownloadDeletedOnSync = false;  // "同步时重新下载被删除的作品": a sync fetches again a saved post whose file went
  int syncPauseSeconds = kDefaultSyncPauseSeconds;  // 0 to kMostSyncPauseSeconds; 0: no pause
};

}  // namespace tavrimo
