// List answer reading.
#include "listing/list_answer.h"

#include <charconv>
#include <string>

#include "script/json_document.h"

namespace tavrimo {
namespace {

// The entries of the string array at path, in order.
std::vector<Text> Strings(JsonDocument& document, const Text& path) {
  std::vector<Text> values;
  const int count = document.Count(path);
  for (int k = 0; k < count; ++k) values.push_back(document.GetValue(path + "[" + std::to_string(k) + "]"));
  return values;
}

std::int64_t CursorOf(const Text& text) {
  std::int64_t cursor = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cursor);
  return error == std::errc() && end == text.data() + text.size() ? cursor : 0;
}

bool Truthy(const Text& value) { return value == "true" || (!value.empty() && value != "false" && value != "0"); }

ListedPost ReadPost(JsonDocument& document, int index) {
  const Text post = "['aweme_list'][" + std::to_string(index) + "]";
  ListedPost listed;
  listed.title = document.GetValue(post + "['share_info']['share_desc']");
  if (listed.title.empty()) listed.title = document.GetValue(post + "['desc']");
  if (listed.title == kDefaultPageTitle) listed.title += kBlankTitleNote + std::to_string(index);
  listed.media.postId = document.GetValue(post + "['aweme_id']");
  listed.media.authorId = document.GetValue(post + "['author']['sec_uid']");
  listed.media.authorName = document.GetValue(post + "['author']['nickname']");
  listed.media.createTime = CursorOf(document.GetValue(post + "['create_time']"));
  listed.media.playAddresses = Strings(document, post + "['video']['play_addr']['url_list']");
  const int images = document.Count(post + "['images']");
  for (int k = 0; k < images; ++k) {
    std::vector<Text> image = Strings(document, post + "['images'][" + std::to_string(k) + "]['url_list']");
    listed.media.imageAddresses.push_back(image.empty() ? Text() : image.back());
  }
  if (!listed.media.imageAddresses.empty()) {
    listed.media.kind = PostMedia::Kind::kImages;
    listed.address = listed.media.imageAddresses.front();
  } else if (listed.media.playAddresses.size() >= 2) {
    listed.address = listed.media.playAddresses[1];
  }
  return listed;
}

}  // namespace

ListAnswer ReadListAnswer(const Text& json) {
  ListAnswer answer;
  JsonDocument document;
  if (!document.Parse(json)) return answer;
  answer.reading = ListAnswer::Reading::kNoList;
  if (document.GetValue("['aweme_list']", true).rfind('[', 0) != 0) return answer;
  answer.reading = ListAnswer::Reading::kList;
  const int posts = document.Count("aweme_list");
  for (int k = 0; k < posts; ++k) answer.posts.push_back(ReadPost(document, k));
  answer.hasMore = Truthy(document.GetValue("['has_more']"));
  answer.maxCursor = CursorOf(document.GetValue("['max_cursor']"));
  return answer;
}

}  // namespace tavrimo
