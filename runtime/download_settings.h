// What a person chooses about downloads in the settings window. Kept by the application between runs; a run reads
// them once, when it starts.
#pragma once

#include "util/types.h"

namespace tavrimo {

// Which of a video's listed qualities is saved.
enum class VideoQuality {
  kBestH264,  // "最高(H.264)": the highest bit rate that is not H.265; plays everywhere
  kBestAny,   // "最高(含H.265)": the highest bit rate of all
  kStandard,  // "标准": the post's play address
};

inline constexpr char kDefaultNameTemplate[] = "{title}";
inline constexpr int kDefaultSimultaneousDownloads = 3;
inline constexpr int kMostSimultaneousDownloads = 8;

struct DownloadSettings {
  Text folder;                             // the base folder; "" keeps the program's default
  Text nameTemplate = kDefaultNameTemplate;  // {title} {id} {date} {author} {n}; '/' makes subfolders
  bool dayFolder = true;                   // each run writes below <folder>/<yyyyMMdd>
  int simultaneousDownloads = kDefaultSimultaneousDownloads;  // 1 to kMostSimultaneousDownloads
  VideoQuality quality = VideoQuality::kBestH264;
};

}  // namespace tavrimo
