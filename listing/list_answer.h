// Reading one list answer of the service into the posts it lists and where its paging stands.
#pragma once

#include <cstdint>
#include <vector>

#include "listing/post.h"
#include "naming/file_naming.h"
#include "util/program_texts.h"
#include "util/types.h"

namespace tavrimo {

inline constexpr char kDefaultPageTitle[] = "抖音-原创音乐短视频社区";

// One post as the list shows it.
struct ListedPost {
  Text title;    // after the default-title rule
  Text address;  // the address cell: a video's second play address (its first when alone), an image post's first image
  PostMedia media;  // its mixName read from mix_info.mix_name; its sourceName is left to the listing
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
  std::int64_t maxCursor = 0;     // the cursor of the next page (max_cursor, or the source's own field); 0 when missing
};

// Reads a list answer whose next page's cursor is in max_cursor. Titles: share_info.share_desc when present and not
// empty, else desc; a title equal to kDefaultPageTitle gets kBlankTitleNote and the post's index in this answer
// appended. An image post is one whose aweme_type is 2 or 68, or, in an answer without aweme_type, one with a
// non-empty "images" list (videos have it null); each image's clip is the first address of its video. A video's
// qualities come from video.bit_rate, those without an address left out; H.265 when is_h265 or is_bytevc1 is truthy.
ListAnswer ReadListAnswer(const Text& json);
// The same, with the next page's cursor read from cursorField ("cursor" for a mix or the collections): a member name
// of lower-case letters and "_"; any other reads as no cursor.
ListAnswer ReadListAnswer(const Text& json, const Text& cursorField);
// Reads a one-post answer: its "aweme_detail" object is the only post (kNoList when it is missing, null or no
// object), nothing more to come.
ListAnswer ReadDetailAnswer(const Text& json);

}  // namespace tavrimo
