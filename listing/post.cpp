// The kind a person sees and the post's own page.
#include "listing/post.h"

#include <algorithm>

namespace tavrimo {

ShownKind ShownKindOf(const PostMedia& media) {
  if (media.kind == PostMedia::Kind::kVideo) return ShownKind::kVideo;
  const bool clips = std::any_of(media.imageClips.begin(), media.imageClips.end(), [](const Text& c) {
    return !c.empty();
  });
  return clips ? ShownKind::kLive : ShownKind::kImages;
}

Text ShownKindName(ShownKind kind) {
  switch (kind) {
    case ShownKind::kVideo: return "视频";
    case ShownKind::kImages: return "图集";
    case ShownKind::kLive: return "实况";
  }
  return "视频";
}

Text PostLink(const Text& postId, PostMedia::Kind kind) {
  if (postId.empty()) return {};
  return Text("https://www.douyin.com/") + (kind == PostMedia::Kind::kImages ? "note/" : "video/") + postId;
}

}  // namespace tavrimo
