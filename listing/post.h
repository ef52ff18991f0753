// The listing's model of a post: what a listed post brings besides its row's cells.
#pragma once

#include <cstdint>
#include <vector>

#include "util/types.h"

namespace tavrimo {

// One quality of a video, as the answer lists it beside the play address.
struct VideoVariant {
  std::vector<Text> addresses;  // in the answer's order
  std::int64_t bitRate = 0;
  Text gearName;
  bool h265 = false;  // H.265 ("bytevc1"): not every player takes it
};

// The music a post is set to, as the answer names it.
struct PostMusic {
  Text title;
  Text author;
  std::vector<Text> addresses;  // music.play_url.url_list without empty entries; empty when the music cannot be had
};

// The post's own words and numbers, for the list's columns, the export and the files kept beside the media.
struct PostDetails {
  Text text;                          // desc: the post's text as its author wrote it
  std::int64_t awemeType = -1;        // the answer's aweme_type; -1 when the answer has none
  std::int64_t durationMs = 0;        // video.duration; 0 for image posts and when unknown
  std::int64_t likes = 0;             // statistics.digg_count
  std::int64_t comments = 0;          // statistics.comment_count
  std::int64_t shares = 0;            // statistics.share_count
  std::int64_t collects = 0;          // statistics.collect_count
  std::vector<Text> hashtags;         // text_extra[].hashtag_name in order, the empty ones (mentions) left out
  std::vector<Text> coverAddresses;   // video.cover.url_list without empty entries
  PostMusic music;
  Text link;  // the post's page: https://www.douyin.com/video/<id> or /note/<id> for an image post; "" without an id
};

// What a listed post brings besides its four cells: how it is saved, and every address it can be had from.
struct PostMedia {
  enum class Kind { kVideo, kImages };
  Kind kind = Kind::kVideo;
  Text postId;                       // the service's id of the post; "" when unknown
  std::vector<Text> playAddresses;   // a video's play addresses in the answer's order; the row's cell holds one
  std::vector<Text> imageAddresses;  // an image post's images in order, each by its last (JPEG) address
  Text authorId{};                   // the author's sec_uid; "" when unknown
  Text authorName{};                 // the author's nickname; "" when unknown
  std::int64_t createTime = 0;       // when the post was made, in seconds since 1970 (UTC); 0 when unknown
  std::vector<VideoVariant> variants{};  // a video's qualities; empty when the answer lists none
  std::vector<Text> imageClips{};        // an image post's live-photo clips, one per image; "" where an image has none
  Text mixName{};     // the name of the mix the post belongs to (mix_info.mix_name); "" when it is in none
  Text sourceName{};  // what the template's {source} gives: SourceNameOf of the listing that added the row
  // video.cdn_url_expired: when the video's addresses stop being served, in Unix seconds; 0 when the answer says not.
  std::int64_t addressesEnd = 0;
  PostDetails details{};
};

// The kind a person sees: a live photo post is an image post with at least one clip.
enum class ShownKind { kVideo, kImages, kLive };
ShownKind ShownKindOf(const PostMedia& media);
// "视频", "图集" or "实况".
Text ShownKindName(ShownKind kind);
// The post's page on the site by its id and kind; "" when the id is empty.
Text PostLink(const Text& postId, PostMedia::Kind kind);

}  // namespace tavrimo
