// Each source's own list request among the requests one page makes, its paging, and how its answers read.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/video_list_fixture.h"
#include "listing/list_source.h"
#include "naming/name_template.h"

namespace tavrimo {
namespace {

using fixtures::JsonString;

constexpr char kCommon[] = "device_platform=webapp&aid=6383&channel=channel_pc_web";
constexpr char kSecUid[] = "MS4wLjABAAAAc2VsZg";
// The other post's id in the table differs only in its last three digits, so ids have to be
// compared as full text. As doubles, whose steps are 1024 wide at this size, the two could fall
// together.
constexpr char kPostId[] = "7381000000000000097";
constexpr char kMixId[] = "7290000000000001234";

// The address holds no _signature, the marker that makes the homepage take other addresses too, so
// rows built here test the path and the id alone.
std::string Web(const std::string& path, const std::string& query) {
  return "https://www.douyin.com" + path + "?" + kCommon + "&" + query + "&msToken=t&a_bogus=b";
}

// One page sends many kinds of request, and a listing must not pick up another's answer, so each
// address is tried on all six sources. The path has to match in full and, for a post, a mix and
// his likes, the id in the query has to equal the source's. A detail without aweme_id, or with it
// only behind "#", is taken by none.
TEST(ListSourceTest, EachListingTakesOnlyItsOwnRequestOfThePage) {
  // The homepage does not compare the user id: the 2020 row asks for sec_uid=u, which is not
  // kSecUid, and is still taken.
  const ListSource homepage{SourceKind::kHomepage, kSecUid};
  const ListSource post{SourceKind::kPost, kPostId};
  const ListSource mix{SourceKind::kMix, kMixId};
  // An empty id means no comparison, so this source also takes the row with sec_user_id=MS4other,
  // while hisLikes below refuses it.
  const ListSource ownLikes{SourceKind::kLikes, ""};
  const ListSource hisLikes{SourceKind::kLikes, kSecUid};
  const ListSource collections{SourceKind::kCollections, ""};
  // The order must match the columns of taken, as both are indexed with the same k.
  const ListSource sources[] = {homepage, post, mix, ownLikes, hisLikes, collections};
  const struct {
    const char* what;
    std::string address;
    // Taken by: homepage, post, mix, own likes, his likes, collections.
    bool taken[6];
  } cases[] = {
      {"today's homepage list", Web("/aweme/v1/web/aweme/post/", "sec_user_id=" + std::string(kSecUid) + "&max_cursor=0"),
       {true, false, false, false, false, false}},
      {"the 2020 homepage list",
       "http://127.0.0.1:8/web/api/v2/aweme/post/?sec_uid=u&count=21&max_cursor=0&_signature=s",
       {true, false, false, false, false, false}},
      {"the post's detail", Web("/aweme/v1/web/aweme/detail/", "aweme_id=" + std::string(kPostId)),
       {false, true, false, false, false, false}},
      {"another post's detail", Web("/aweme/v1/web/aweme/detail/", "aweme_id=7381000000000000194"),
       {false, false, false, false, false, false}},
      {"a detail without its id", Web("/aweme/v1/web/aweme/detail/", "x=1"), {false, false, false, false, false, false}},
      {"the mix's list", Web("/aweme/v1/web/mix/aweme/", "mix_id=" + std::string(kMixId) + "&cursor=0&count=10"),
       {false, false, true, false, false, false}},
      {"another mix's list", Web("/aweme/v1/web/mix/aweme/", "mix_id=1&cursor=0&count=10"),
       {false, false, false, false, false, false}},
      {"his likes", Web("/aweme/v1/web/aweme/favorite/", "sec_user_id=" + std::string(kSecUid) + "&max_cursor=0"),
       {false, false, false, true, true, false}},
      {"someone else's likes", Web("/aweme/v1/web/aweme/favorite/", "sec_user_id=MS4other&max_cursor=0"),
       {false, false, false, true, false, false}},
      {"the collections", Web("/aweme/v1/web/aweme/listcollection/", "cursor=0&count=10"),
       {false, false, false, false, false, true}},
      // Signed the 2018 way: the homepage takes anything with the marker, but never another source's list.
      {"likes signed with _signature", "http://h/aweme/v1/web/aweme/favorite/?sec_user_id=x&_signature=s",
       {false, false, false, true, false, false}},
      {"a mix signed with _signature", "http://h/aweme/v1/web/mix/aweme/?mix_id=1&_signature=s",
       {false, false, false, false, false, false}},
      {"comments", Web("/aweme/v1/web/comment/list/", "aweme_id=" + std::string(kPostId) + "&cursor=0"),
       {false, false, false, false, false, false}},
      {"the profile", Web("/aweme/v1/web/user/profile/other/", "sec_user_id=" + std::string(kSecUid)),
       {false, false, false, false, false, false}},
      {"a near miss of the mix path", Web("/aweme/v1/web/mix/aweme", "mix_id=" + std::string(kMixId)),
       {false, false, false, false, false, false}},
      {"a near miss of the detail path", Web("/aweme/v1/web/aweme/detail/more/", "aweme_id=" + std::string(kPostId)),
       {false, false, false, false, false, false}},
      {"an id only in the fragment", "https://h/aweme/v1/web/aweme/detail/?x=1#aweme_id=" + std::string(kPostId),
       {false, false, false, false, false, false}},
      {"nothing", "", {false, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    for (std::size_t k = 0; k < std::size(sources); ++k) {
      EXPECT_EQ(IsSourceRequest(sources[k], c.address), c.taken[k]) << c.what << ", source " << k;
    }
  }
}

// The kind decides which cursor parameter is replaced. In the first collections row
// "cursor=5&cursor=6&&count=10" with 15 becomes "cursor=15&count=10": the doubled cursor is
// written once and the empty parameter goes. An address without a query gets "?cursor=15", and one
// post, which has no further page, gives an empty address.
TEST(ListSourceTest, EachSourcePagesByItsOwnCursorAndLeavesTheSignatureOut) {
  const struct {
    SourceKind kind;
    std::string last;
    std::int64_t cursor;
    std::string next;
  } cases[] = {
      {SourceKind::kHomepage, "https://h/aweme/v1/web/aweme/post/?sec_user_id=u&max_cursor=0&count=18&msToken=t&a_bogus=b",
       1712345678901, "https://h/aweme/v1/web/aweme/post/?sec_user_id=u&max_cursor=1712345678901&count=18"},
      {SourceKind::kLikes, "https://h/aweme/v1/web/aweme/favorite/?sec_user_id=u&max_cursor=0&min_cursor=0&msToken=t&a_bogus=b",
       1700000000000, "https://h/aweme/v1/web/aweme/favorite/?sec_user_id=u&max_cursor=1700000000000&min_cursor=0"},
      {SourceKind::kMix, "https://h/aweme/v1/web/mix/aweme/?mix_id=7&cursor=0&count=10&msToken=t&a_bogus=b", 10,
       "https://h/aweme/v1/web/mix/aweme/?mix_id=7&cursor=10&count=10"},
      // A mix's cursor is "cursor": a max_cursor the page happens to send is left as it is.
      {SourceKind::kMix, "/aweme/v1/web/mix/aweme/?max_cursor=3&mix_id=7&count=10", 20,
       "/aweme/v1/web/mix/aweme/?max_cursor=3&mix_id=7&count=10&cursor=20"},
      {SourceKind::kCollections,
       "https://h/aweme/v1/web/aweme/listcollection/?cursor=5&cursor=6&&count=10&_signature=x&a_bogus=b#top", 15,
       "https://h/aweme/v1/web/aweme/listcollection/?cursor=15&count=10#top"},
      {SourceKind::kCollections, "https://h/aweme/v1/web/aweme/listcollection/", 15,
       "https://h/aweme/v1/web/aweme/listcollection/?cursor=15"},
      {SourceKind::kPost, "https://h/aweme/v1/web/aweme/detail/?aweme_id=7&a_bogus=b", 9, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SourceNextPageAddress(c.kind, c.last, c.cursor), c.next) << c.last;

  EXPECT_EQ(CursorName(SourceKind::kHomepage), "max_cursor");
  EXPECT_EQ(CursorName(SourceKind::kLikes), "max_cursor");
  EXPECT_EQ(CursorName(SourceKind::kMix), "cursor");
  EXPECT_EQ(CursorName(SourceKind::kCollections), "cursor");
  // A caller can ask this before paging; for a single post the next address is empty and the
  // request cursor 0.
  EXPECT_FALSE(SourcePages(SourceKind::kPost));
  EXPECT_TRUE(SourcePages(SourceKind::kMix));
  // Carries both names with different values, so reading the wrong one shows: 20 for a mix, 99 for
  // likes.
  const std::string mixRequest = "https://h/aweme/v1/web/mix/aweme/?max_cursor=99&cursor=20&count=10";
  EXPECT_EQ(RequestCursor(SourceKind::kMix, mixRequest), 20);
  EXPECT_EQ(RequestCursor(SourceKind::kLikes, mixRequest), 99);
  EXPECT_EQ(RequestCursor(SourceKind::kCollections, "https://h/aweme/v1/web/aweme/listcollection/?cursor="), 0);
  EXPECT_EQ(RequestCursor(SourceKind::kPost, mixRequest), 0);
}

// One post of an answer: a video (images null) or an image post, with its type and its mix as given (JSON text;
// "" leaves a member out).
std::string Post(const std::string& id, const std::string& type, const std::string& images, const std::string& mix = "") {
  std::string json = "{\"aweme_id\":" + JsonString(id) + ",\"desc\":" + JsonString("作品" + id);
  // type is raw JSON text, so a case can give a number, null or a quoted "68", or leave the member
  // out with "".
  if (!type.empty()) json += ",\"aweme_type\":" + type;
  if (!mix.empty()) json += ",\"mix_info\":" + mix;
  json += ",\"author\":{\"sec_uid\":\"MS4a\",\"nickname\":\"作者\"}";
  // Image posts get these two play addresses as well, so the kind cannot be told from the presence
  // of a video.
  json += ",\"video\":{\"play_addr\":{\"url_list\":[\"https://v/" + id + "/0\",\"https://v/" + id + "/1\"]}}";
  return json + ",\"images\":" + images + "}";
}

TEST(ListSourceTest, ReadsAMixPageWithItsCursorAndEachPostsMixName) {
  const std::string mix = "{\"mix_id\":\"7\",\"mix_name\":\"旅行合集🌍\",\"statis\":{\"current_episode\":1}}";
  // Only the first post has a proper mix: the second has a null mix_info and the third a mix_name
  // that is a number.
  const std::string json = "{\"status_code\":0,\"cursor\":10,\"max_cursor\":99,\"has_more\":1,\"aweme_list\":[" +
                           Post("1", "0", "null", mix) + "," + Post("2", "0", "null", "null") + "," +
                           Post("3", "0", "null", "{\"mix_name\":42}") + "]}";
  const ListAnswer answer = ReadSourceAnswer(SourceKind::kMix, json);
  ASSERT_EQ(answer.reading, ListAnswer::Reading::kList);
  EXPECT_TRUE(answer.hasMore);
  EXPECT_EQ(answer.maxCursor, 10) << "a mix pages by cursor, not max_cursor";
  ASSERT_EQ(answer.posts.size(), 3u);
  EXPECT_EQ(answer.posts[0].media.mixName, "旅行合集🌍");
  EXPECT_EQ(answer.posts[1].media.mixName, "");
  // A number is turned into its text, not dropped.
  EXPECT_EQ(answer.posts[2].media.mixName, "42");
  EXPECT_EQ(answer.posts[0].media.authorName, "作者");

  // The same JSON read under other kinds: collections follow cursor, likes and the homepage follow
  // max_cursor.
  EXPECT_EQ(ReadSourceAnswer(SourceKind::kCollections, json).maxCursor, 10);
  EXPECT_EQ(ReadSourceAnswer(SourceKind::kLikes, json).maxCursor, 99);
  EXPECT_EQ(ReadSourceAnswer(SourceKind::kHomepage, json).maxCursor, 99);
  EXPECT_EQ(ReadSourceAnswer(SourceKind::kMix, "{\"cursor\":\"ten\",\"aweme_list\":[]}").maxCursor, 0);
  // A field name that is no plain member name never becomes script.
  EXPECT_EQ(ReadListAnswer(json, "cursor'];da['max_cursor").maxCursor, 0);
  // An empty field name gives 0 as well, although the answer holds both cursor members.
  EXPECT_EQ(ReadListAnswer(json, "").maxCursor, 0);
}

// {source} names what was listed: the author for a homepage or one post, the mix, or the person's own likes or
// collections whatever the post says; a post that does not say gives an empty field, which the template makes "_".
TEST(ListSourceTest, SourceNameNamesWhatWasListed) {
  struct Case {
    SourceKind kind;
    Text author;
    Text mix;
    // The name is returned raw: "a/../b" stays as it is here, and making it fit a path is left to
    // ExpandNameTemplate.
    Text expected;
    // The template's own slash separates folders, while one inside a field is removed, so "a/../b"
    // becomes "a..b". An empty name and ".." both become "_", so neither yields an empty or a
    // parent folder.
    Text path;  // what "{source}/{title}" gives for the post titled 标题
  };
  // The fixed names 喜欢 and 收藏 must win over the post's author and mix, so those rows fill both;
  // one likes row leaves both empty and expects the same name.
  const Case cases[] = {
      {SourceKind::kHomepage, "作者", "旅行合集", "作者", "作者/标题"},
      {SourceKind::kHomepage, "", "旅行合集", "", "_/标题"},
      {SourceKind::kHomepage, "a/../b", "", "a/../b", "a..b/标题"},
      {SourceKind::kPost, "单篇作者", "旅行合集", "单篇作者", "单篇作者/标题"},
      {SourceKind::kMix, "作者", "旅行合集", "旅行合集", "旅行合集/标题"},
      {SourceKind::kMix, "作者", "", "", "_/标题"},
      {SourceKind::kMix, "作者", "..", "..", "_/标题"},
      {SourceKind::kLikes, "作者", "旅行合集", "喜欢", "喜欢/标题"},
      {SourceKind::kLikes, "", "", "喜欢", "喜欢/标题"},
      {SourceKind::kCollections, "作者", "旅行合集", "收藏", "收藏/标题"},
  };
  for (const Case& c : cases) {
    PostMedia post;
    post.authorName = c.author;
    post.mixName = c.mix;
    const Text name = SourceNameOf(ListSource{c.kind, "7"}, post);
    EXPECT_EQ(name, c.expected) << static_cast<int>(c.kind) << " " << c.author << " " << c.mix;
    // Filled by position, with the source name last. Author and mix are passed too, so a template
    // that expanded {source} from the wrong one would fail where they differ.
    NameFields fields{"标题", "1", "20240315", c.author, 1, c.mix, name};
    EXPECT_EQ(ExpandNameTemplate("{source}/{title}", fields), c.path) << static_cast<int>(c.kind) << " " << c.mix;
  }
}

// A detail answer is read as a list of one, so its result has the same form as a page's.
// aweme_detail has to be an object: null, an array, text or a missing one gives kNoList and no
// post, and a body that cannot be parsed gives kNotJson. The first row's has_more 1 and cursor 3
// are ignored.
TEST(ListSourceTest, ReadsADetailAnswerAsItsOnePost) {
  const struct {
    const char* what;
    std::string json;
    ListAnswer::Reading reading;
    const char* id;  // the one post's id; nullptr: no post
  } cases[] = {
      {"a detail", "{\"status_code\":0,\"aweme_detail\":" + Post("7", "0", "null") + ",\"has_more\":1,\"cursor\":3}",
       ListAnswer::Reading::kList, "7"},
      {"a detail that is a list answer", "{\"aweme_list\":[" + Post("8", "0", "null") + "]}",
       ListAnswer::Reading::kNoList, nullptr},
      {"a null detail", "{\"status_code\":0,\"aweme_detail\":null}", ListAnswer::Reading::kNoList, nullptr},
      {"a detail that is an array", "{\"aweme_detail\":[" + Post("9", "0", "null") + "]}", ListAnswer::Reading::kNoList,
       nullptr},
      {"a detail that is text", "{\"aweme_detail\":\"7\"}", ListAnswer::Reading::kNoList, nullptr},
      {"the service's refusal", "{\"status_code\":8,\"status_msg\":\"请先登录\"}", ListAnswer::Reading::kNoList, nullptr},
      {"an empty body", "", ListAnswer::Reading::kNotJson, nullptr},
      {"cut short", "{\"aweme_detail\":{\"aweme_id\":\"7\"", ListAnswer::Reading::kNotJson, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ListAnswer answer = ReadSourceAnswer(SourceKind::kPost, c.json);
    EXPECT_EQ(answer.reading, c.reading);
    EXPECT_FALSE(answer.hasMore) << "one post has no further page";
    EXPECT_EQ(answer.maxCursor, 0);
    ASSERT_EQ(answer.posts.size(), c.id ? 1u : 0u);
    // Rows without a post have a null id, which must not reach std::string or an index into the
    // empty list.
    if (c.id) {
      EXPECT_EQ(answer.posts[0].media.postId, c.id);
      EXPECT_EQ(answer.posts[0].title, std::string("作品") + c.id);
      EXPECT_EQ(answer.posts[0].address, std::string("https://v/") + c.id + "/1");
    }
  }
}

// A numeric aweme_type decides alone: 2 and 68 are image posts, 0 and 4 videos. Type 68 with null
// images is therefore an image post with an empty address, and type 0 beside images is a video.
// When the type is missing or null, the images decide. The quoted "68" is not taken for the
// number: with null images that row is a video.
TEST(ListSourceTest, TellsImagePostsByTheirTypeAndVideosByTheirNullImages) {
  const std::string images = "[{\"url_list\":[\"https://i/1.webp\",\"https://i/1.jpeg\"]}]";
  const struct {
    const char* what;
    std::string type;  // JSON text; "" leaves aweme_type out
    std::string images;
    PostMedia::Kind kind;
    const char* address;
  } cases[] = {
      {"a video", "0", "null", PostMedia::Kind::kVideo, "https://v/p/1"},
      {"a 2020 image post", "2", images, PostMedia::Kind::kImages, "https://i/1.jpeg"},
      {"today's image post", "68", images, PostMedia::Kind::kImages, "https://i/1.jpeg"},
      {"a video whose type is another number", "4", "null", PostMedia::Kind::kVideo, "https://v/p/1"},
      {"an image type whose images are missing", "68", "null", PostMedia::Kind::kImages, ""},
      {"an image type with an empty list", "2", "[]", PostMedia::Kind::kImages, ""},
      {"images beside a video type", "0", images, PostMedia::Kind::kVideo, "https://v/p/1"},
      {"no type: told by the images", "", images, PostMedia::Kind::kImages, "https://i/1.jpeg"},
      {"no type, null images", "", "null", PostMedia::Kind::kVideo, "https://v/p/1"},
      {"a null type, images", "null", images, PostMedia::Kind::kImages, "https://i/1.jpeg"},
      {"a type as text", "\"68\"", "null", PostMedia::Kind::kVideo, "https://v/p/1"},
      {"images as an object", "68", "{\"0\":{\"url_list\":[\"https://i/x.jpeg\"]}}", PostMedia::Kind::kImages, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One kind reads aweme_detail, the other aweme_list, and both have to apply the same rule.
    for (SourceKind kind : {SourceKind::kPost, SourceKind::kLikes}) {
      const std::string post = Post("p", c.type, c.images);
      const ListAnswer answer = ReadSourceAnswer(
          kind, kind == SourceKind::kPost ? "{\"aweme_detail\":" + post + "}" : "{\"aweme_list\":[" + post + "]}");
      ASSERT_EQ(answer.posts.size(), 1u);
      EXPECT_EQ(answer.posts[0].media.kind, c.kind);
      EXPECT_EQ(answer.posts[0].address, c.address);
      // This matters for the row with type 0 and images: the images in its JSON must not be kept
      // on a video.
      if (c.kind == PostMedia::Kind::kVideo) {
        EXPECT_TRUE(answer.posts[0].media.imageAddresses.empty());
      }
    }
  }
}

}  // namespace
}  // namespace tavrimo
