// List answer reading.
#include "listing/list_answer.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "script/json_document.h"

namespace tavrimo {
namespace {

// Count counts the members of an object and the letters of a string as well; a list read entry by entry must be an
// array.
bool IsArray(JsonDocument& document, const Text& path) { return document.GetValue(path, true).rfind('[', 0) == 0; }

// The entries of the string array at path, in order.
std::vector<Text> Strings(JsonDocument& document, const Text& path) {
  std::vector<Text> values;
  const int count = document.Count(path);
  for (int k = 0; k < count; ++k) values.push_back(document.GetValue(path + "[" + std::to_string(k) + "]"));
  return values;
}

// The entries of the array at path that are not empty, in order; none when it is no array.
std::vector<Text> Addresses(JsonDocument& document, const Text& path) {
  if (!IsArray(document, path)) return {};
  std::vector<Text> addresses = Strings(document, path);
  std::erase(addresses, Text());
  return addresses;
}

// A whole decimal number; 0 for anything else.
std::int64_t IntegerOf(const Text& text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

bool Truthy(const Text& value) { return value == "true" || (!value.empty() && value != "false" && value != "0"); }

// The qualities in video.bit_rate, in the answer's order; an entry without an address is left out.
std::vector<VideoVariant> Variants(JsonDocument& document, const Text& post) {
  const Text list = post + "['video']['bit_rate']";
  std::vector<VideoVariant> variants;
  if (!IsArray(document, list)) return variants;
  const int count = document.Count(list);
  for (int k = 0; k < count; ++k) {
    const Text entry = list + "[" + std::to_string(k) + "]";
    VideoVariant variant;
    variant.addresses = Addresses(document, entry + "['play_addr']['url_list']");
    if (variant.addresses.empty()) continue;
    variant.bitRate = IntegerOf(document.GetValue(entry + "['bit_rate']"));
    variant.gearName = document.GetValue(entry + "['gear_name']");
    variant.h265 =
        Truthy(document.GetValue(entry + "['is_h265']")) || Truthy(document.GetValue(entry + "['is_bytevc1']"));
    variants.push_back(std::move(variant));
  }
  return variants;
}

// The live-photo clip of image k: the first address of its video; "" when it has none.
Text ClipOf(JsonDocument& document, const Text& image) {
  const std::vector<Text> clip = Addresses(document, image + "['video']['play_addr']['url_list']");
  return clip.empty() ? Text() : clip.front();
}

// Image posts by their type; an answer without aweme_type tells them by their images alone.
bool IsImagePost(JsonDocument& document, const Text& post, bool hasImages) {
  const Text type = document.GetValue(post + "['aweme_type']", true);
  if (type.empty() || type == "null") return hasImages;
  const std::int64_t number = IntegerOf(type);
  return number == 2 || number == 68;
}

// text_extra's hashtags in order; a mention's entry has no hashtag_name and is left out.
std::vector<Text> Hashtags(JsonDocument& document, const Text& post) {
  const Text list = post + "['text_extra']";
  std::vector<Text> tags;
  if (!IsArray(document, list)) return tags;
  const int count = document.Count(list);
  for (int k = 0; k < count; ++k) {
    Text tag = document.GetValue(list + "[" + std::to_string(k) + "]['hashtag_name']");
    if (!tag.empty()) tags.push_back(std::move(tag));
  }
  return tags;
}

PostDetails DetailsOf(JsonDocument& document, const Text& post) {
  PostDetails details;
  details.text = document.GetValue(post + "['desc']");
  const Text type = document.GetValue(post + "['aweme_type']", true);
  if (!type.empty() && type != "null") details.awemeType = IntegerOf(type);
  const Text stats = post + "['statistics']";
  details.likes = IntegerOf(document.GetValue(stats + "['digg_count']"));
  details.comments = IntegerOf(document.GetValue(stats + "['comment_count']"));
  details.shares = IntegerOf(document.GetValue(stats + "['share_count']"));
  details.collects = IntegerOf(document.GetValue(stats + "['collect_count']"));
  details.hashtags = Hashtags(document, post);
  details.coverAddresses = Addresses(document, post + "['video']['cover']['url_list']");
  details.music.title = document.GetValue(post + "['music']['title']");
  details.music.author = document.GetValue(post + "['music']['author']");
  details.music.addresses = Addresses(document, post + "['music']['play_url']['url_list']");
  return details;
}

// The post at path post; index is its place in the answer.
ListedPost ReadPost(JsonDocument& document, const Text& post, int index) {
  ListedPost listed;
  listed.title = document.GetValue(post + "['share_info']['share_desc']");
  if (listed.title.empty()) listed.title = document.GetValue(post + "['desc']");
  if (listed.title == kDefaultPageTitle) listed.title += kBlankTitleNote + std::to_string(index);
  listed.media.postId = document.GetValue(post + "['aweme_id']");
  listed.media.authorId = document.GetValue(post + "['author']['sec_uid']");
  listed.media.authorName = document.GetValue(post + "['author']['nickname']");
  listed.media.createTime = IntegerOf(document.GetValue(post + "['create_time']"));
  listed.media.mixName = document.GetValue(post + "['mix_info']['mix_name']");
  listed.media.addressesEnd = IntegerOf(document.GetValue(post + "['video']['cdn_url_expired']"));
  listed.media.playAddresses = Strings(document, post + "['video']['play_addr']['url_list']");
  const int images = IsArray(document, post + "['images']") ? document.Count(post + "['images']") : 0;
  for (int k = 0; k < images; ++k) {
    const Text image = post + "['images'][" + std::to_string(k) + "]";
    std::vector<Text> addresses = Strings(document, image + "['url_list']");
    listed.media.imageAddresses.push_back(addresses.empty() ? Text() : addresses.back());
    listed.media.imageClips.push_back(ClipOf(document, image));
  }
  listed.media.details = DetailsOf(document, post);
  const std::vector<Text>& plays = listed.media.playAddresses;
  if (IsImagePost(document, post, !listed.media.imageAddresses.empty())) {
    listed.media.kind = PostMedia::Kind::kImages;
    listed.address = listed.media.imageAddresses.empty() ? Text() : listed.media.imageAddresses.front();
  } else {
    // A video's "images" is null; whatever stands there in a video is no image of it.
    listed.media.imageAddresses.clear();
    listed.media.imageClips.clear();
    // The first play address is the one most often refused, so the second is taken when there is one.
    listed.address = plays.size() >= 2 ? plays[1] : plays.empty() ? Text() : plays[0];
    listed.media.variants = Variants(document, post);
    listed.media.details.durationMs = IntegerOf(document.GetValue(post + "['video']['duration']"));
  }
  listed.media.details.link = PostLink(listed.media.postId, listed.media.kind);
  return listed;
}

}  // namespace

ListAnswer ReadListAnswer(const Text& json) { return ReadListAnswer(json, "max_cursor"); }

ListAnswer ReadListAnswer(const Text& json, const Text& cursorField) {
  ListAnswer answer;
  JsonDocument document;
  if (!document.Parse(json)) return answer;
  answer.reading = ListAnswer::Reading::kNoList;
  if (document.GetValue("['aweme_list']", true).rfind('[', 0) != 0) return answer;
  answer.reading = ListAnswer::Reading::kList;
  const int posts = document.Count("aweme_list");
  for (int k = 0; k < posts; ++k) {
    answer.posts.push_back(ReadPost(document, "['aweme_list'][" + std::to_string(k) + "]", k));
  }
  answer.hasMore = Truthy(document.GetValue("['has_more']"));
  // The field becomes part of a script path: only a plain member name is read.
  const bool plain = !cursorField.empty() && std::all_of(cursorField.begin(), cursorField.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || c == '_';
  });
  answer.maxCursor = plain ? IntegerOf(document.GetValue("['" + cursorField + "']")) : 0;
  return answer;
}

ListAnswer ReadDetailAnswer(const Text& json) {
  ListAnswer answer;
  JsonDocument document;
  if (!document.Parse(json)) return answer;
  answer.reading = ListAnswer::Reading::kNoList;
  if (document.GetValue("['aweme_detail']", true).rfind('{', 0) != 0) return answer;
  answer.reading = ListAnswer::Reading::kList;
  answer.posts.push_back(ReadPost(document, "['aweme_detail']", 0));
  return answer;
}

}  // namespace tavrimo
