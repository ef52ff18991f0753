// Which requests are list requests, how the next page is asked for, and how one list answer reads.
#include <gtest/gtest.h>

#include "fixtures/video_list_fixture.h"
#include "listing/list_answer.h"
#include "listing/list_request.h"

namespace tavrimo {
namespace {

using fixtures::JsonString;

// A request counts as a list request in one of two ways. Either its path equals a known list path
// in full, on any of these hosts or with none: leaving out the last slash, adding "more/" or
// putting "/x" in front fails, and so does the path inside a query value. Or "_signature=" stands
// anywhere in the address, even behind "#"; case matters, so "_SIGNATURE=1" fails. a_bogus proves
// nothing, since the favourites and comment rows carry it and are refused.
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
  // Being a list request does not settle whether it may be sent a second time. Both addresses have
  // list paths, yet the one signed with _signature may be fetched again and the one with a_bogus
  // and msToken may not.
  EXPECT_TRUE(MayBeFetchedAgain("http://h/web/api/v2/aweme/post/?a=1&_signature=s"));
  EXPECT_FALSE(MayBeFetchedAgain("https://h/aweme/v1/web/aweme/post/?a_bogus=b&msToken=t"));
}

// The cursor is replaced where it stood, so the other parameters keep their order, and msToken,
// a_bogus and _signature are dropped. A doubled cursor is written once and a fragment stays:
// "?max_cursor=1&max_cursor=2&a_bogus=x#top" becomes "?max_cursor=9223372036854775807#top". A
// request that had no cursor gets it at the end, as "?count=18" with 42 gives
// "?count=18&max_cursor=42".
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
  // Three outcomes that a caller has to keep apart: a value, an empty string for a name written
  // without "=", and nullopt for a name that is absent.
  EXPECT_EQ(QueryValue("https://h/p/?a=1&max_cursor=17&b", "max_cursor"), "17");
  EXPECT_EQ(QueryValue("https://h/p/?a=1&b", "b"), "");
  EXPECT_EQ(QueryValue("https://h/p/?a=1", "max_cursor"), std::nullopt);
}

// One post as JSON; share_desc and desc are left out when null, images as given (JSON text).
std::string Post(const std::string& id, const char* shareDesc, const char* desc, const std::string& video,
                 const std::string& images = "null", int type = 0) {
  std::string json = "{\"aweme_id\":" + JsonString(id) + ",\"aweme_type\":" + std::to_string(type);
  if (desc != nullptr) json += ",\"desc\":" + JsonString(desc);
  // share_link_desc sits beside share_desc with the text "x", so a reader that took the wrong
  // member would show "x" as the title.
  json += ",\"share_info\":{\"share_url\":\"https://h/share/video/" + id + "\",\"share_link_desc\":\"x\"";
  // A null pointer omits the member, while "" writes it empty. The title test needs both, as p1
  // has an empty share_desc and p2 has none, and each must fall back to desc.
  if (shareDesc != nullptr) json += ",\"share_desc\":" + JsonString(shareDesc);
  return json + "},\"video\":" + video + ",\"images\":" + images + "}";
}

std::string Video(const std::string& id, int addresses) {
  std::string list;
  for (int k = 0; k < addresses; ++k) list += (k ? "," : "") + JsonString("https://v/" + id + "/" + std::to_string(k));
  return "{\"play_addr\":{\"url_list\":[" + list + "]}}";
}

// The title comes from share_desc, then from desc when that is empty or missing, and otherwise
// stays empty (p0, p1, p3). The address is the second play address, or the only one, and for an
// image post that of its first image. p4, whose desc is just 抖音-原创音乐短视频社区, gets a notice appended
// that ends in 4, matching its index in the list counted from 0.
TEST(ListAnswerTest, ReadsTitlesAddressesMediaAndPaging) {
  const std::string images =
      "[{\"url_list\":[\"https://i/1.webp\",\"https://i/1.jpeg\"]},{\"url_list\":[\"https://i/2.jpeg\"]}]";
  // p3 has neither text nor video and must still be listed. p6 has type 2 with both images and a
  // video: it counts as an image post but keeps its two play addresses.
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
      {"没有分享描述", "https://v/p2/0", PostMedia::Kind::kVideo, 1, 0},  // a lone play address is the cell's
      {"", "", PostMedia::Kind::kVideo, 0, 0},
      {"抖音-原创音乐短视频社区标题为空白,请自己手动修改标题4", "https://v/p4/1", PostMedia::Kind::kVideo, 2, 0},
      {"图文", "https://i/1.jpeg", PostMedia::Kind::kImages, 0, 2},
      {"旧图文", "https://i/1.jpeg", PostMedia::Kind::kImages, 2, 2},
  };
  // Must be ASSERT: the loop runs over the posts and indexes expected with the same k, so an extra
  // post would read past the table.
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

// A video post whose video member is `video` (JSON text), read as the only post of an answer.
PostMedia ReadVideo(const std::string& video) {
  const ListAnswer answer = ReadListAnswer("{\"aweme_list\":[" + Post("q", "t", nullptr, video) + "]}");
  // ASSERT cannot be used here, because it leaves by a bare return and this function returns a
  // value.
  EXPECT_EQ(answer.posts.size(), 1u);
  return answer.posts.empty() ? PostMedia() : answer.posts[0].media;
}

// One bit_rate entry as the service writes it; flags and bit rate are JSON text, "" leaves the member out.
std::string Rate(const std::string& gear, const std::string& bitRate, const std::string& urls,
                 const std::string& isH265 = "0", const std::string& isBytevc1 = "0") {
  std::string json = "{\"gear_name\":" + JsonString(gear) + ",\"play_addr\":{\"url_list\":" + urls + "}";
  if (!bitRate.empty()) json += ",\"bit_rate\":" + bitRate;
  if (!isH265.empty()) json += ",\"is_h265\":" + isH265;
  if (!isBytevc1.empty()) json += ",\"is_bytevc1\":" + isBytevc1;
  return json + "}";
}

// Variants keep the answer's order and are not sorted by bit rate. h265 is set when either flag
// is, so 1080_bytevc1 with is_h265 0 and is_bytevc1 1 counts, as does h265_only with true and no
// second flag. An entry that yields no address is dropped, as are the list members 42 and null,
// but an entry with an unusable bit rate stays and reads 0. A bit_rate that is no array gives no
// variants.
TEST(ListAnswerTest, ReadsAVideosQualitiesAndLeavesOutWhatCannotBeUsed) {
  const std::string play = "\"play_addr\":{\"url_list\":[\"https://v/0\",\"https://v/1\"]}";
  const struct Case {
    const char* what;
    std::string bitRate;  // the bit_rate member's JSON text; "" leaves it out
    // The rows fill VideoVariant by position: addresses, bit rate, gear name, h265. Reordering its
    // members would break them.
    std::vector<VideoVariant> expected;
  } cases[] = {
      {"no bit_rate", "", {}},
      {"null", "null", {}},
      {"an empty list", "[]", {}},
      {"an object", "{\"0\":" + Rate("g", "1", "[\"https://q/0\"]") + "}", {}},
      {"a string", "\"https://q/0\"", {}},
      {"H.264 and H.265 in the answer's order",
       "[" + Rate("normal_720_0", "1480000", "[\"https://q/720a\",\"https://q/720b\"]") + "," +
           Rate("2160_bytevc1", "9800000", "[\"https://q/4k\"]", "1", "1") + "," +
           Rate("1080_bytevc1", "3050000", "[\"https://q/1080h\"]", "0", "1") + "," +
           Rate("h265_only", "2000000", "[\"https://q/h\"]", "true", "") + "]",
       {{{"https://q/720a", "https://q/720b"}, 1480000, "normal_720_0", false},
        {{"https://q/4k"}, 9800000, "2160_bytevc1", true},
        {{"https://q/1080h"}, 3050000, "1080_bytevc1", true},
        {{"https://q/h"}, 2000000, "h265_only", true}}},
      {"entries without an address are left out, empty addresses dropped",
       "[" + Rate("none", "5", "[]") + "," + Rate("null", "6", "null") + "," + Rate("text", "7", "\"https://q/x\"") +
           ",42,null," + Rate("some", "8", "[\"\",\"https://q/8\"]") + "]",
       {{{"https://q/8"}, 8, "some", false}}},
      {"a bit rate that is no whole number reads as 0",
       "[" + Rate("missing", "", "[\"https://q/a\"]", "", "") + "," + Rate("text", "\"fast\"", "[\"https://q/b\"]") +
           "," + Rate("fraction", "1.5", "[\"https://q/c\"]", "false", "0") + "]",
       {{{"https://q/a"}, 0, "missing", false},
        {{"https://q/b"}, 0, "text", false},
        {{"https://q/c"}, 0, "fraction", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PostMedia media = ReadVideo("{" + play + (c.bitRate.empty() ? "" : ",\"bit_rate\":" + c.bitRate) + "}");
    EXPECT_EQ(media.playAddresses, (std::vector<Text>{"https://v/0", "https://v/1"}));
    ASSERT_EQ(media.variants.size(), c.expected.size());
    for (std::size_t k = 0; k < c.expected.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(media.variants[k].addresses, c.expected[k].addresses);
      EXPECT_EQ(media.variants[k].bitRate, c.expected[k].bitRate);
      EXPECT_EQ(media.variants[k].gearName, c.expected[k].gearName);
      EXPECT_EQ(media.variants[k].h265, c.expected[k].h265);
    }
  }
}

// A whole number is taken as it stands, also when written as text: "1717000000" in quotes gives
// 1717000000. A missing or null member and a fraction such as 1.5 give 0, so 0 means that no end
// is known.
TEST(ListAnswerTest, ReadsWhenAVideosAddressesEnd) {
  const std::string play = "\"play_addr\":{\"url_list\":[\"https://v/0\"]}";
  const struct Case {
    const char* what;
    std::string member;  // the cdn_url_expired member's JSON text; "" leaves it out
    std::int64_t expected;
  } cases[] = {
      {"left out", "", 0},
      {"whole seconds", "1717000000", 1717000000},
      {"null", "null", 0},
      {"a text", "\"1717000000\"", 1717000000},
      {"not a whole number", "1.5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PostMedia media =
        ReadVideo("{" + play + (c.member.empty() ? "" : ",\"cdn_url_expired\":" + c.member) + "}");
    EXPECT_EQ(media.addressesEnd, c.expected);
  }
  // A post read from a detail answer carries it as well.
  const ListAnswer detail = ReadDetailAnswer("{\"aweme_detail\":" +
                                             Post("d", "t", nullptr, "{" + play + ",\"cdn_url_expired\":42}") + "}");
  ASSERT_EQ(detail.posts.size(), 1u);
  EXPECT_EQ(detail.posts[0].media.addressesEnd, 42);
}

// imageClips runs parallel to imageAddresses: clip k belongs to image k, and an image without a
// usable clip holds its place with "". The clip taken is the first address that is not empty,
// unlike the post's own address, which prefers the second play address.
TEST(ListAnswerTest, ReadsOneLivePhotoClipPerImageAndTheCellOfALonePlayAddress) {
  const std::string clip = "\"video\":{\"play_addr\":{\"url_list\":[\"https://c/1a\",\"https://c/1b\"]}},"
                           "\"live_photo_type\":1";
  const std::string images =
      "[{\"url_list\":[\"https://i/1.jpeg\"]," + clip + "},{\"url_list\":[\"https://i/2.jpeg\"]}," +
      "{\"url_list\":[\"https://i/3.jpeg\"],\"video\":null,\"live_photo_type\":0}," +
      "{\"url_list\":[\"https://i/4.jpeg\"],\"video\":{\"play_addr\":{\"url_list\":[\"\",\"https://c/4\"]}}}," +
      "{\"url_list\":[\"https://i/5.jpeg\"],\"video\":{\"play_addr\":{\"url_list\":\"https://c/5\"}}}]";
  const std::string json = "{\"aweme_list\":[" + Post("i", "实况", nullptr, "null", images, 68) + "," +
                           Post("n", "无实况", nullptr, Video("n", 2), "[{\"url_list\":[\"https://i/n.jpeg\"]}]", 68) +
                           "," + Post("v", "一个地址", nullptr, Video("v", 1)) + "," +
                           Post("e", "没有地址", nullptr, "{\"play_addr\":{\"url_list\":[]}}") + "]}";
  const ListAnswer answer = ReadListAnswer(json);
  ASSERT_EQ(answer.posts.size(), 4u);
  EXPECT_EQ(answer.posts[0].media.imageClips, (std::vector<Text>{"https://c/1a", "", "", "https://c/4", ""}));
  EXPECT_EQ(answer.posts[0].media.imageAddresses.size(), 5u);
  // An image post without live photos has one empty slot for its image, not an empty list, so a
  // caller must look at the contents.
  EXPECT_EQ(answer.posts[1].media.imageClips, (std::vector<Text>{""}));
  EXPECT_TRUE(answer.posts[1].media.variants.empty());
  EXPECT_TRUE(answer.posts[2].media.imageClips.empty());
  EXPECT_EQ(answer.posts[2].address, "https://v/v/0");
  EXPECT_EQ(answer.posts[3].address, "");
}

// Details are read member by member, and one that is missing or of the wrong kind falls back to
// its own default without harming the rest: counts and duration to 0, texts and lists to empty,
// the type to -1.
TEST(ListAnswerTest, ReadsThePostsTextNumbersTagsCoverAndMusic) {
  // A video with every detail, a live photo post without video and with music that cannot be had, and a post
  // whose details are missing or of the wrong kind.
  const std::string video =
      "{\"aweme_id\":\"71\",\"aweme_type\":0,\"desc\":\"海边, \\\"日落\\\"\\n#旅行 @朋友\",\"create_time\":1718000000,"
      "\"author\":{\"sec_uid\":\"MS4x\",\"nickname\":\"小明\"},"
      "\"video\":{\"duration\":65432,\"play_addr\":{\"url_list\":[\"https://v/1\"]},"
      "\"cover\":{\"url_list\":[\"\",\"https://c/71.jpeg\",\"https://c/71b.jpeg\"]}},\"images\":null,"
      "\"statistics\":{\"digg_count\":12345,\"comment_count\":67,\"share_count\":8,\"collect_count\":9},"
      "\"text_extra\":[{\"hashtag_name\":\"旅行\",\"type\":1},{\"user_id\":\"5\",\"type\":0},"
      "{\"hashtag_name\":\"日落\",\"type\":1}],"
      "\"music\":{\"title\":\"原声\",\"author\":\"小明\",\"play_url\":{\"uri\":\"m\",\"url_list\":[\"https://m/71.mp3\"]}}}";
  const std::string live =
      "{\"aweme_id\":\"72\",\"aweme_type\":68,\"desc\":\"图\",\"video\":{\"duration\":0},"
      "\"images\":[{\"url_list\":[\"https://i/1.jpeg\"],\"video\":{\"play_addr\":{\"url_list\":[\"https://c/1\"]}}}],"
      "\"statistics\":{\"digg_count\":1},\"text_extra\":[],"
      "\"music\":{\"title\":\"歌\",\"author\":\"歌手\",\"play_url\":{\"uri\":\"\",\"url_list\":[]}}}";
  const std::string bare =
      "{\"aweme_id\":\"\",\"statistics\":{\"digg_count\":\"many\"},\"text_extra\":\"#x\",\"video\":{\"duration\":\"2s\","
      "\"cover\":{\"url_list\":\"https://c/x\"},\"play_addr\":{\"url_list\":[\"https://v/x\"]}},\"music\":null}";
  const ListAnswer answer = ReadListAnswer("{\"aweme_list\":[" + video + "," + live + "," + bare + "]}");
  ASSERT_EQ(answer.posts.size(), 3u);

  const PostDetails& v = answer.posts[0].media.details;
  EXPECT_EQ(v.text, "海边, \"日落\"\n#旅行 @朋友");
  EXPECT_EQ(v.awemeType, 0);
  EXPECT_EQ(v.durationMs, 65432);
  EXPECT_EQ(v.likes, 12345);
  EXPECT_EQ(v.comments, 67);
  EXPECT_EQ(v.shares, 8);
  EXPECT_EQ(v.collects, 9);
  // Only entries that carry hashtag_name count; the mention between them, with a user_id, is
  // passed over.
  EXPECT_EQ(v.hashtags, (std::vector<Text>{"旅行", "日落"}));
  EXPECT_EQ(v.coverAddresses, (std::vector<Text>{"https://c/71.jpeg", "https://c/71b.jpeg"}));
  EXPECT_EQ(v.music.title, "原声");
  EXPECT_EQ(v.music.author, "小明");
  EXPECT_EQ(v.music.addresses, (std::vector<Text>{"https://m/71.mp3"}));
  // Built from the post's id, as the input holds no share address. The path follows the kind of
  // post: /video/ here, /note/ for the image post below.
  EXPECT_EQ(v.link, "https://www.douyin.com/video/71");
  EXPECT_EQ(ShownKindName(ShownKindOf(answer.posts[0].media)), "视频");

  const PostDetails& l = answer.posts[1].media.details;
  EXPECT_EQ(l.awemeType, 68);
  EXPECT_EQ(l.durationMs, 0);
  EXPECT_EQ(l.likes, 1);
  EXPECT_EQ(l.comments, 0);
  EXPECT_TRUE(l.hashtags.empty());
  EXPECT_TRUE(l.coverAddresses.empty());
  EXPECT_EQ(l.music.title, "歌");
  EXPECT_TRUE(l.music.addresses.empty());
  EXPECT_EQ(l.link, "https://www.douyin.com/note/72");
  EXPECT_EQ(ShownKindName(ShownKindOf(answer.posts[1].media)), "实况");

  const PostDetails& b = answer.posts[2].media.details;
  // -1 keeps a missing type apart from 0, which the first post really carries.
  EXPECT_EQ(b.awemeType, -1);
  EXPECT_EQ(b.durationMs, 0);
  EXPECT_EQ(b.likes, 0);
  EXPECT_TRUE(b.hashtags.empty());
  EXPECT_TRUE(b.coverAddresses.empty());
  EXPECT_EQ(b.music.title, "");
  EXPECT_TRUE(b.music.addresses.empty());
  EXPECT_EQ(b.link, "");

  // The detail answer's one post carries them as well.
  const ListAnswer detail = ReadDetailAnswer("{\"aweme_detail\":" + video + "}");
  ASSERT_EQ(detail.posts.size(), 1u);
  EXPECT_EQ(detail.posts[0].media.details.likes, 12345);
  EXPECT_EQ(detail.posts[0].media.details.music.addresses, v.music.addresses);
}

// For an image post one clip that is not empty is enough for 实况. Empty slots leave it 图集, so
// testing only whether the list is empty would be wrong. Clips on a video post are ignored, as the
// stray one shows.
TEST(ListAnswerTest, TellsImagesFromLivePhotosByTheirClips) {
  const struct {
    PostMedia::Kind kind;
    std::vector<Text> clips;
    const char* name;
  } cases[] = {
      {PostMedia::Kind::kVideo, {}, "视频"},
      {PostMedia::Kind::kVideo, {"https://c/stray"}, "视频"},
      {PostMedia::Kind::kImages, {}, "图集"},
      {PostMedia::Kind::kImages, {"", ""}, "图集"},
      {PostMedia::Kind::kImages, {"", "https://c/2"}, "实况"},
  };
  for (const auto& c : cases) {
    PostMedia media;
    media.kind = c.kind;
    media.imageClips = c.clips;
    EXPECT_EQ(ShownKindName(ShownKindOf(media)), c.name) << c.clips.size();
  }
}

// The reading is kList when aweme_list is an array, even an empty one, kNoList for JSON without
// such an array, and kNotJson for an empty body, HTML or JSON cut short. has_more may be a number
// or a boolean, and a missing one means no more. Without a list the paging is not reported either:
// has_more 1 beside a null aweme_list still gives false.
TEST(ListAnswerTest, ReadsEveryFormOfMoreAndTellsUnreadableAnswersApart) {
  const struct {
    std::string json;
    ListAnswer::Reading reading;
    bool hasMore;
    // 4294967297 is 2^32 + 1; cut to 32 bits it would read as 1.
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
