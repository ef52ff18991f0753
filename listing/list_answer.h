// Reading one list answer of the service into the posts it lists and where its paging stands.
#pragma once

#include <cstdint>
#include <vector>

#include "listing/post.h"
#include "util/types.h"

namespace tavrimo {

inline constexpr char kDefaultPageTitle[] = "抖音-原创音乐短视频社区";
inline constexpr char kBlankTitleNote[] = "标题为空白,请自己手动修改标题";

// One post as the list shows it.
struct ListedPost {
  Text title;    // after the default-title rule
  Text address;  // the address cell: a video's second play address (its first when alone), an image post's first image
  PostMedia media;
};

struct ListAnswer {
  enum class Reading {
    kNotJson,      // empty or not JSON: the answer cannot be read at all
    kNoList,       // JSON without an "aweme_list" array
    kList,         // a list, possibly empty
  };
  Reading reading = Reading::kNotJson;
  std::vector<ListedPost> posts;  // in the answer's order
  bool hasMore = false;           // "has_more" truthy: 1 or true
  std::int64_t maxCursor = 0;     // the cursor of the next page; 0 when missing
};

// Reads a list answer. Titles: share_info.share_desc when present and not empty, else desc; a title equal to
// kDefaultPageTitle gets kBlankTitleNote and the post's index in this answer appended. A post with a non-empty
// "images" list is an image post; each image's clip is the first address of its video. A video's qualities come
// from video.bit_rate, those without an address left out; H.265 when is_h265 or is_bytevc1 is truthy.
ListAnswer ReadListAnswer(const Text& json);

}  // namespace tavrimo
