// The files kept beside a post's media when the person asks for them: the sidecar "<name>.json" with what the list
// knew of the post, its cover "<name>_cover.jpg" and its music "<name>_music.mp3".
#pragma once

#include <cstdint>
#include <vector>

#include "listing/post.h"
#include "settings/download_settings.h"
#include "util/types.h"

namespace tavrimo {

inline constexpr char kCoverSuffix[] = "_cover.jpg";
inline constexpr char kMusicSuffix[] = "_music.mp3";
inline constexpr char kSidecarSuffix[] = ".json";

// The rows' notes when an extra could not be saved; the media are saved all the same.
inline constexpr char kCoverFailedNote[] = "封面下载失败";
inline constexpr char kMusicFailedNote[] = "音乐下载失败";
inline constexpr char kSidecarFailedNote[] = "作品信息文件保存失败";

// The suffixes of the extras the post gets under extras, in the order they are saved (the sidecar last, so that it
// can list the others): the cover when the post has a cover address, the music when it has a music address.
std::vector<Text> ExtraSuffixes(const ExtraFiles& extras, const PostMedia& media);

// True for the path of a file kept beside the media (it ends in one of the extras' suffixes): no media file does,
// a video ending in ".mp4" and an image or clip in "_<n>.jpg" or "_<n>.mp4".
bool IsExtraFile(const Text& path);

// The local time of a moment in Unix seconds as ISO 8601 with the offset ("2024-01-01T08:00:00+08:00"); "" when
// the system cannot convert it.
Text IsoLocalTime(std::int64_t seconds);

// One saved file as the sidecar lists it: its name beside the sidecar, and its size.
struct SidecarEntry {
  Text name;
  std::uint64_t size = 0;
};

// The sidecar's UTF-8 JSON text: the post's id, link, title, text, date (ISO 8601 local, and Unix seconds; null
// when unknown), kind, author, hashtags, numbers, music (null when it has none), the files saved and when. Bytes
// that are no UTF-8 in the post's texts become U+FFFD, so that the file is always valid JSON.
Text SidecarText(const PostMedia& media, const Text& title, const std::vector<SidecarEntry>& files,
                 std::int64_t savedAt);

}  // namespace tavrimo
