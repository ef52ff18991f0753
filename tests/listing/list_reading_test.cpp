// Which requests are list requests, how the next page is asked for, and how one list answer reads.
#include <gtest/gtest.h>

#include "fixtures/video_list_fixture.h"
#include "listing/list_answer.h"
#include "listing/list_request.h"

namespace tavrimo {
namespace {

using fixtures::JsonString;

TEST(ListRequestTest, OnlyListPathsAndSignedAddressesAreListRequests) {
  const struct {
    const char* address;
    bool list;
  } cases[] = {
      {"https://www.douyin.com/aweme/v1/web/aweme/post/?device_platform=webapp&sec_user_id=MS4wLjABAAAAx&max_cursor=0"
       "&count=18&msToken=t&a_bogus=b",
       true},
      {"http://127.0.0.1:8/web/api/v2/aweme/post/?sec_uid=MS4wLjABAAAAx&count=21&max_cursor=0&aid=1128", true},
      {"https://www.iesdouyin.com/aweme/v1/aweme/post/?user_id=1&count=21", true},
      {"/aweme/v1/web/aweme/post/?max_cursor=0", true},                        // as a page writes it
      {"http://127.0.0.1:8/web/api/v2/user/info/?user_id=1&_signature=x", true},  // the marker anywhere
      {"http://127.0.0.1:8/static/page.css#_signature=", true},
      // Decoys of the same page: favourites, profile, comments; near misses of the paths and of the marker.
      {"https://www.douyin.com/aweme/v1/web/aweme/favorite/?sec_user_id=MS4wLjABAAAAx&max_cursor=0&a_bogus=b", false},
      {"https://www.douyin.com/aweme/v1/web/user/profile/other/?sec_user_id=MS4wLjABAAAAx&a_bogus=b", false},
      {"https://www.douyin.com/aweme/v1/web/comment/list/?aweme_id=7&a_bogus=b", false},
      {"https://www.douyin.com/aweme/v1/web/aweme/post/more/?max_cursor=0", false},
      {"https://www.douyin.com/aweme/v1/web/aweme/post?max_cursor=0", false},
      {"https://www.douyin.com/x/aweme/v1/web/aweme/post/", false},
      {"https://www.douyin.com/user/MS4wLjABAAAAx?from=/aweme/v1/web/aweme/post/", false},
      {"http://127.0.0.1:8/web/api/v2/aweme/post/x?_SIGNATURE=1", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsListRequest(c.address), c.list) << c.address;
  EXPECT_TRUE(MayBeFetchedAgain("http://h/web/api/v2/aweme/post/?a=1&_signature=s"));
  EXPECT_FALSE(MayBeFetchedAgain("https://h/aweme/v1/web/aweme/post/?a_bogus=b&msToken=t"));
}

TEST(ListRequestTest, NextPageTakesTheCursorAndLeavesTheSignatureOut) {
  const struct {
    const char* address;
    std::int64_t cursor;
    const char* next;
  } cases[] = {
      {"https://h/aweme/v1/web/aweme/post/?aid=6383&sec_user_id=MS4&max_cursor=0&count=18&msToken=t%3D&a_bogus=b%2F",
       1712345678901, "https://h/aweme/v1/web/aweme/post/?aid=6383&sec_user_id=MS4&max_cursor=1712345678901&count=18"},
      {"http://h/web/api/v2/aweme/post/?sec_uid=u&count=21&max_cursor=0&aid=1128&_signature=s", 1588888888888,
       "http://h/web/api/v2/aweme/post/?sec_uid=u&count=21&max_cursor=1588888888888&aid=1128"},
      {"/aweme/v1/web/aweme/post/?count=18", 42, "/aweme/v1/web/aweme/post/?count=18&max_cursor=42"},
      {"https://h/aweme/v1/web/aweme/post/?max_cursor=1&max_cursor=2&a_bogus=x#top", 9223372036854775807,
       "https://h/aweme/v1/web/aweme/post/?max_cursor=9223372036854775807#top"},
  };
  for (const auto& c : cases) EXPECT_EQ(NextPageAddress(c.address, c.cursor), c.next) << c.address;
  EXPECT_EQ(QueryValue("https://h/p/?a=1&max_cursor=17&b", "max_cursor"), "17");
  EXPECT_EQ(QueryValue("https://h/p/?a=1&b", "b"), "");
  EXPECT_EQ(QueryValue("https://h/p/?a=1", "max_cursor"), std::nullopt);
}

// One post as JSON; share_desc and desc are left out when null, images as given (JSON text).
std::string Post(const std::string& id, const char* shareDesc, const char* desc, const std::string& video,
                 const std::string& images = "null", int type = 0) {
  std::string json = "{\"aweme_id\":" + JsonString(id) + ",\"aweme_type\":" + std::to_string(type);
  if (desc != nullptr) json += ",\"desc\":" + JsonString(desc);
  json += ",\"share_info\":{\"share_url\":\"https://h/share/video/" + id + "\",\"share_link_desc\":\"x\"";
  if (shareDesc != nullptr) json += ",\"share_desc\":" + JsonString(shareDesc);
  return json + "},\"video\":" + video + ",\"images\":" + images + "}";
}

std::string Video(const std::string& id, int addresses) {
  std::string list;
  for (int k = 0; k < addresses; ++k) list += (k ? "," : "") + JsonString("https://v/" + id + "/" + std::to_string(k));
  return "{\"play_addr\":{\"url_list\":[" + list + "]}}";
}

TEST(ListAnswerTest, ReadsTitlesAddressesMediaAndPaging) {
  const std::string images =
      "[{\"url_list\":[\"https://i/1.webp\",\"https://i/1.jpeg\"]},{\"url_list\":[\"https://i/2.jpeg\"]}]";
  const std::string json =
      "{\"status_code\":0,\"min_cursor\":0,\"max_cursor\":1712345678901,\"has_more\":1,\"aweme_list\":[" +
      Post("p0", "分享的描述", "说明", Video("p0", 3)) + "," + Post("p1", "", "只有说明", Video("p1", 2)) + "," +
      Post("p2", nullptr, "没有分享描述", Video("p2", 1)) + "," + Post("p3", nullptr, nullptr, "null") + "," +
      Post("p4", nullptr, "抖音-原创音乐短视频社区", Video("p4", 2)) + "," +
      Post("p5", "图文", nullptr, "null", images, 68) + "," + Post("p6", nullptr, "旧图文", Video("p6", 2), images, 2) +
      "]}";
  const ListAnswer answer = ReadListAnswer(json);
  ASSERT_EQ(answer.reading, ListAnswer::Reading::kList);
  EXPECT_TRUE(answer.hasMore);
  EXPECT_EQ(answer.maxCursor, 1712345678901);
  const struct {
    const char* title;
    const char* address;
    PostMedia::Kind kind;
    std::size_t plays;
    std::size_t images;
  } expected[] = {
      {"分享的描述", "https://v/p0/1", PostMedia::Kind::kVideo, 3, 0},
      {"只有说明", "https://v/p1/1", PostMedia::Kind::kVideo, 2, 0},
      {"没有分享描述", "", PostMedia::Kind::kVideo, 1, 0},
      {"", "", PostMedia::Kind::kVideo, 0, 0},
      {"抖音-原创音乐短视频社区标题为空白,请自己手动修改标题4", "https://v/p4/1", PostMedia::Kind::kVideo, 2, 0},
      {"图文", "https://i/1.jpeg", PostMedia::Kind::kImages, 0, 2},
      {"旧图文", "https://i/1.jpeg", PostMedia::Kind::kImages, 2, 2},
  };
  ASSERT_EQ(answer.posts.size(), std::size(expected));
  for (std::size_t k = 0; k < answer.posts.size(); ++k) {
    SCOPED_TRACE(k);
    const ListedPost& post = answer.posts[k];
    EXPECT_EQ(post.title, expected[k].title);
    EXPECT_EQ(post.address, expected[k].address);
    EXPECT_EQ(post.media.kind, expected[k].kind);
    EXPECT_EQ(post.media.postId, "p" + std::to_string(k));
    EXPECT_EQ(post.media.playAddresses.size(), expected[k].plays);
    EXPECT_EQ(post.media.imageAddresses.size(), expected[k].images);
  }
  EXPECT_EQ(answer.posts[0].media.playAddresses,
            (std::vector<Text>{"https://v/p0/0", "https://v/p0/1", "https://v/p0/2"}));
  EXPECT_EQ(answer.posts[5].media.imageAddresses, (std::vector<Text>{"https://i/1.jpeg", "https://i/2.jpeg"}));
}

TEST(ListAnswerTest, ReadsEveryFormOfMoreAndTellsUnreadableAnswersApart) {
  const struct {
    std::string json;
    ListAnswer::Reading reading;
    bool hasMore;
    std::int64_t cursor;
  } cases[] = {
      {"{\"has_more\":1,\"max_cursor\":5,\"aweme_list\":[]}", ListAnswer::Reading::kList, true, 5},
      {"{\"has_more\":0,\"max_cursor\":5,\"aweme_list\":[]}", ListAnswer::Reading::kList, false, 5},
      {"{\"has_more\":true,\"max_cursor\":4294967297,\"aweme_list\":[]}", ListAnswer::Reading::kList, true,
       4294967297},
      {"{\"has_more\":false,\"aweme_list\":[]}", ListAnswer::Reading::kList, false, 0},
      {"{\"aweme_list\":[]}", ListAnswer::Reading::kList, false, 0},
      {"{\"status_code\":0}", ListAnswer::Reading::kNoList, false, 0},
      {"{\"has_more\":1,\"aweme_list\":null}", ListAnswer::Reading::kNoList, false, 0},
      {"", ListAnswer::Reading::kNotJson, false, 0},
      {"<html>403</html>", ListAnswer::Reading::kNotJson, false, 0},
      {"{\"aweme_list\":[{\"aweme_id\":\"1\"", ListAnswer::Reading::kNotJson, false, 0},
  };
  for (const auto& c : cases) {
    const ListAnswer answer = ReadListAnswer(c.json);
    EXPECT_EQ(answer.reading, c.reading) << c.json;
    EXPECT_EQ(answer.hasMore, c.hasMore) << c.json;
    EXPECT_EQ(answer.maxCursor, c.cursor) << c.json;
  }
}

}  // namespace
}  // namespace tavrimo
